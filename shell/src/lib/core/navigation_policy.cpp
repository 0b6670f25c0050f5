#include "core/navigation_policy.hpp"

#include <array>

namespace pelikent {
namespace {

// A scheme of the backend's own belongs to it wholly; a web origin (the
// Windows web view's http://pelikent.localhost) only as that very origin.
bool is_under(const Url& url, const std::optional<Url>& origin) {
  if (!origin) return false;
  if (url.scheme != origin->scheme) return false;
  if (!is_special_scheme(origin->scheme)) return true;
  return match_origin(url, *origin) == OriginMatch::exact;
}

std::optional<Url> parsed_origin(const std::string& origin) {
  if (origin.empty()) return std::nullopt;
  auto url = parse_url(origin);
  return url ? std::optional<Url>(std::move(*url)) : std::nullopt;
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

bool is_web(const Url& url) { return url.scheme == "http" || url.scheme == "https"; }

// The development build's panel (the start address's scheme, host and port),
// as its grant of the commands names it. A release build has none.
bool is_development_origin(const Url& url, const Settings& settings) {
  if (settings.start_url.empty()) return false;
  const auto start = parse_url(settings.start_url);
  return start && is_web(*start) && url.scheme == start->scheme && url.host == start->host && url.port == start->port;
}

// Whether a web or local address may be the window's page.
bool is_allowed_page(const Url& url, const LocalOrigins& local, const Settings& settings) {
  return local.holds(url) || (is_web(url) && is_allowed_host(url, settings));
}

// A blob: address is the document of the origin that made it (written
// after "blob:"); one of no web origin (blob:null/…) is nobody's.
bool is_allowed_blob(const Url& url, const LocalOrigins& local, const Settings& settings) {
  if (!url.opaque_path) return false;
  const auto inner = parse_url(url.path);
  return inner && inner->scheme != "blob" && is_allowed_page(*inner, local, settings);
}

}  // namespace

bool is_allowed_host(const Url& url, const Settings& settings) {
  const std::string host = url.host_text();
  const std::string subdomain_suffix = "." + std::string(settings.product_domain);
  return host == settings.product_domain || (host.ends_with(subdomain_suffix) && host != settings.storage_host) ||
         is_development_origin(url, settings);
}

LocalOrigins::LocalOrigins(const platform::LocalOrigin& origin)
    : pages(parsed_origin(origin.pages)), bridge(parsed_origin(origin.bridge)) {}

bool LocalOrigins::holds(const Url& url) const { return is_under(url, pages) || is_under(url, bridge); }

bool allow_navigation(platform::App& app, const Url& url, const Settings& settings) {
  return allow_navigation(app, url, LocalOrigins(app.local_origin()), settings);
}

bool allow_navigation(platform::App& app, const Url& url, const LocalOrigins& local, const Settings& settings,
                      bool may_hand_off) {
  if (is_allowed_page(url, local, settings)) return true;
  // Addresses that a page makes itself: shown only as the document of an
  // allowed origin, and never handed out (they mean nothing outside).
  if (url.scheme == "blob") return is_allowed_blob(url, local, settings);
  if (url.scheme == "data" || url.scheme == "about") return false;
  if (may_hand_off && is_safe_to_hand_off(url.scheme)) (void)app.open_with_default(url.serialize());
  return false;
}

bool may_ask_for_credentials(const Url& url, const Settings& settings) {
  return is_web(url) && is_allowed_host(url, settings);
}

platform::CredentialsHook make_credentials_hook(const Settings& settings) {
  return [settings](std::string_view address) {
    const auto url = parse_url(address);
    return url && may_ask_for_credentials(*url, settings);
  };
}

platform::NavigationHook make_navigation_hook(platform::App& app, const Settings& settings) {
  return [&app, local = LocalOrigins(app.local_origin()), settings](const platform::Navigation& navigation) {
    const auto url = parse_url(navigation.url);
    return url && allow_navigation(app, *url, local, settings, navigation.may_hand_off);
  };
}

}  // namespace pelikent
