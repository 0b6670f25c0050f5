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

}  // namespace pelikent
