#include "core/navigation_policy.hpp"

#include <array>

namespace pelikent {
namespace {

bool is_always_allowed_scheme(std::string_view scheme) {
  return scheme == "about" || scheme == "data" || scheme == "blob" ||
         scheme == platform::local_page_scheme || scheme == platform::bridge_scheme;
}

// The schemes whose default handlers are a browser, a mail program or a
// telephony application. Everything else could start any program.
bool is_safe_to_hand_off(std::string_view scheme) {
  constexpr std::array<std::string_view, 4> schemes = {"http", "https", "mailto", "tel"};
  for (const auto s : schemes) {
    if (scheme == s) return true;
  }
  return false;
}

}  // namespace

bool is_allowed_host(const Url& url, const Settings& settings) {
  const std::string host = url.host_text();
  const std::string subdomain_suffix = "." + std::string(settings.product_domain);
  return host == settings.product_domain ||
         (host.ends_with(subdomain_suffix) && host != settings.storage_host) ||
         host == "localhost" || host == "127.0.0.1";
}

bool allow_navigation(platform::App& app, const Url& url, const Settings& settings) {
  if (is_always_allowed_scheme(url.scheme)) return true;
  const bool web = url.scheme == "http" || url.scheme == "https";
  if (web && is_allowed_host(url, settings)) return true;
  if (is_safe_to_hand_off(url.scheme)) (void)app.open_with_default(url.serialize());
  return false;
}

platform::NavigationHook make_navigation_hook(platform::App& app, const Settings& settings) {
  return [&app, settings](std::string_view address) {
    const auto url = parse_url(address);
    return url && allow_navigation(app, *url, settings);
  };
}

}  // namespace pelikent
