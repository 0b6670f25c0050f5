// A small WHATWG-style URL parser: enough for the navigation policy and the
// main window's start address. The engine hands us addresses it has already
// serialised, but anything that does not parse is rejected, never guessed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace pelikent {

struct Url {
  std::string scheme;  // lower case, without the colon
  std::string username;
  std::string password;
  // Domain names in lower case, IPv4 dotted decimal, IPv6 in brackets. None
  // for addresses without an authority ("mailto:…", "about:blank").
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;  // none when absent or the scheme's default
  // The serialised path: "/a/b" (empty for a hostful non-special address
  // without one), or the opaque text after the colon ("blank" of about:blank).
  std::string path;
  bool opaque_path = false;
  std::optional<std::string> query;     // without the "?"
  std::optional<std::string> fragment;  // without the "#"

  // The host as text; "" when there is none.
  std::string host_text() const { return host.value_or(std::string()); }
  std::string serialize() const;

  friend bool operator==(const Url&, const Url&) = default;
};

// http, https, ws, wss, ftp and file: the schemes with a hierarchical
// authority, lower-cased domains and default ports.
bool is_special_scheme(std::string_view scheme);

// Parses an absolute address. Fails with a short Turkish reason.
platform::Result<Url> parse_url(std::string_view input);

// How an address stands to a web origin that the program serves itself
// (the Windows web view's "http://pelikent.localhost"):
//   exact      its scheme, host and port, with no user name or password;
//   imitation  that host in any other form (another scheme, a port, a user
//              name or password): the engine does not answer it as the
//              origin's, so whatever answers is no part of the program
//              (for *.localhost, whoever listens on the loopback address);
//   elsewhere  another host, or an address without one.
// The one judgement of the navigation policy, the local pages' request
// filter and the bridge's Caller::local alike.
enum class OriginMatch { exact, imitation, elsewhere };
OriginMatch match_origin(const Url& url, const Url& origin);
OriginMatch match_origin(std::string_view address, const Url& origin);

}  // namespace pelikent
