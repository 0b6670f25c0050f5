// Build settings: the hosts the shell knows, fixed when the program is built
// (core/CMakeLists.txt passes them as compile definitions).
#pragma once

#include <string>
#include <string_view>

namespace pelikent {

struct Settings {
  std::string_view panel_host;      // the remote clinic panel
  std::string_view product_domain;  // the public web site; the panel host is a subdomain of it
  std::string_view storage_host;    // the one subdomain the main window never shows
  // Development only: when not empty, the main window starts here instead of
  // the login URL. Nothing else changes with it.
  std::string_view start_url;
};

constexpr Settings build_settings() {
  return Settings{
      .panel_host = PELIKENT_PANEL_HOST,
      .product_domain = PELIKENT_PRODUCT_DOMAIN,
      .storage_host = PELIKENT_STORAGE_HOST,
      .start_url = PELIKENT_START_URL,
  };
}

// "https://" + panel host + "/login": no port, no query.
inline std::string login_url(const Settings& settings) {
  return "https://" + std::string(settings.panel_host) + "/login";
}

// Where the main window starts.
inline std::string main_window_start_address(const Settings& settings) {
  if (!settings.start_url.empty()) return std::string(settings.start_url);
  return login_url(settings);
}

}  // namespace pelikent
