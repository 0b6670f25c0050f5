// Keeps the main window on the panel's own hosts. Refused web, mail and
// telephone addresses go to the system's default handler; other refused
// schemes (file:, ftp:, other programs' schemes) are only cancelled, so a
// page cannot make the shell start local files or arbitrary programs.
#pragma once

#include <string_view>

#include "core/settings.hpp"
#include "core/url.hpp"
#include "platform/platform.hpp"

namespace pelikent {

// Whether the URL's host is the product domain, one of its subdomains other
// than the storage host, "localhost" or "127.0.0.1". Exact text comparison;
// the port plays no part.
bool is_allowed_host(const Url& url, const Settings& settings = build_settings());

// True lets the window navigate. False cancels; the address may then have
// been handed to the system's default handler (its result is ignored).
bool allow_navigation(platform::App& app, const Url& url,
                      const Settings& settings = build_settings());

// The main window's navigation hook: parses the engine's address and asks
// allow_navigation. An address that does not parse is cancelled and handed
// to nobody.
platform::NavigationHook make_navigation_hook(platform::App& app,
                                              const Settings& settings = build_settings());

}  // namespace pelikent
