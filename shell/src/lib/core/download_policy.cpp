#include "core/download_policy.hpp"

#include "core/navigation_policy.hpp"

namespace pelikent {
namespace {

bool is_web_scheme(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

}  // namespace

bool may_download_from(const Url& url, const Settings& settings) {
  if (url.scheme == "blob") {
    // "blob:https://panel.example/…": the origin that made it.
    const auto inner = parse_url(url.path);
    return inner && is_web_scheme(inner->scheme) && is_allowed_host(*inner, settings);
  }
  return is_web_scheme(url.scheme) && is_allowed_host(url, settings);
}

bool judge_web_view_download(platform::App& app, platform::DownloadRequested& download, const Settings& settings) {
  const auto url = parse_url(download.url);
  if (url && may_download_from(*url, settings)) return true;
  download.refused = true;
  // Only a web address can be given to the browser; a blob: or data: one
  // lives in this web view alone.
  if (url && download.top_level && download.user_gesture && is_web_scheme(url->scheme))
    (void)app.open_with_default(url->serialize());
  return false;
}

}  // namespace pelikent
