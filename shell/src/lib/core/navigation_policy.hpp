// Keeps the main window on the panel's own hosts and the shell's own origins
// (App::local_origin). Refused web, mail and
// telephone addresses go to the system's default handler; other refused
// schemes (file:, ftp:, other programs' schemes) are only cancelled, so a
// page cannot make the shell start local files or arbitrary programs.
//
// Addresses that a page makes itself are judged by the origin that made
// them: a blob: address only as a document of an allowed origin, data: and
// about: never (a framed site would otherwise put a page of its own, which
// no address bar gives away, in the panel's place). None is handed out.
#pragma once

#include <optional>
#include <string_view>

#include "core/settings.hpp"
#include "codecs/url.hpp"
#include "platform/platform.hpp"

namespace pelikent {

// Whether the URL's host is the product domain or one of its subdomains
// other than the storage host (exact text comparison; the port plays no
// part), or, in a development build, the URL is at its start address's
// origin (scheme, host and port). Other local servers ("localhost",
// "127.0.0.1" on any port) are no panel: another user of the computer may
// run them.
bool is_allowed_host(const Url& url, const Settings& settings = build_settings());

// The backend's local origins, parsed once. An origin that is empty or does
// not parse holds nothing.
struct LocalOrigins {
  explicit LocalOrigins(const platform::LocalOrigin& origin);
  // Whether the address is under one of them: anywhere in a scheme of the
  // backend's own, or exactly at the origin for a web scheme (match_origin:
  // no user name or password, the same port).
  bool holds(const Url& url) const;

  std::optional<Url> pages;
  std::optional<Url> bridge;
};

// True lets the window navigate. False cancels; the address may then have
// been handed to the system's default handler (its result is ignored), but
// never when `may_hand_off` is false (no user behind the navigation).
bool allow_navigation(platform::App& app, const Url& url, const Settings& settings = build_settings());
bool allow_navigation(platform::App& app, const Url& url, const LocalOrigins& local,
                      const Settings& settings = build_settings(), bool may_hand_off = true);

// Whether an address that challenges for credentials (HTTP authentication)
// may ask the user: only the web hosts the window may navigate to. Hands
// nothing to the system and changes nothing.
bool may_ask_for_credentials(const Url& url, const Settings& settings = build_settings());

// The hook of the windows that load the panel (main, print): parses the
// challenging address and asks may_ask_for_credentials.
platform::CredentialsHook make_credentials_hook(const Settings& settings = build_settings());

// The main window's navigation hook: parses the engine's address and asks
// allow_navigation, handing out only what the backend lets it
// (Navigation::may_hand_off). An address that does not parse is cancelled and handed
// to nobody.
platform::NavigationHook make_navigation_hook(platform::App& app, const Settings& settings = build_settings());

}  // namespace pelikent
