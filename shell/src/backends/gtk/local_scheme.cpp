#include "local_scheme.hpp"

#include "c_callback_guard.hpp"

#include "scheme_response.hpp"

namespace pelikent::gtk {
namespace {

bool host_is_local(const gchar* uri) {
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr);
  if (parsed == nullptr) return false;
  const bool local = g_strcmp0(g_uri_get_host(parsed), std::string(local_page_host).c_str()) == 0;
  g_uri_unref(parsed);
  return local;
}

void not_found(WebKitURISchemeRequest* request, std::string text) {
  finish_request(request, SchemeResponse{.status = 404, .content_type = "text/plain; charset=utf-8", .headers = {}},
                 std::move(text));
}

void answer_local_page_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& manifest = *static_cast<const platform::Manifest*>(data);
  const gchar* uri = webkit_uri_scheme_request_get_uri(request);
  if (!host_is_local(uri)) return not_found(request, std::string("no such host: ") + uri);
  if (!manifest.assets) return not_found(request, "no local pages");
  // The path as it stands in the address (still percent-encoded): the
  // lookup decodes it itself.
  const gchar* path = webkit_uri_scheme_request_get_path(request);
  platform::Result<platform::Asset> asset = manifest.assets(path != nullptr ? path : "/");
  if (!asset) return not_found(request, asset.error());

  SchemeResponse response{.status = 200, .content_type = asset->content_type, .headers = {}};
  if (manifest.content_security_policy)
    response.headers.emplace_back("Content-Security-Policy", *manifest.content_security_policy);
  finish_request(request, response, std::move(asset->bytes));
}

void on_local_page_request(WebKitURISchemeRequest* request, gpointer data) {
  guarded("serving a local page", [&] { answer_local_page_request(request, data); });
}

}  // namespace

platform::LocalOrigin local_origin() {
  return platform::LocalOrigin{.pages = std::string(local_page_scheme) + "://" + std::string(local_page_host),
                               .bridge = std::string(bridge_scheme) + "://" + std::string(local_page_host)};
}

void register_local_page_scheme(WebKitWebContext* context, const platform::Manifest& manifest) {
  const std::string scheme(local_page_scheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_local_page_request,
                                         const_cast<platform::Manifest*>(&manifest), nullptr);
  // Secure like https, so local pages are secure contexts and may call the
  // bridge; CORS-enabled so their resources can be fetched.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  // Display-isolated: only documents of this scheme may load, frame or
  // navigate to the shell's own pages; a remote document cannot (a frame of
  // them inside it would count as local for the access check). Unlike a
  // "local" (file-like) scheme, the pages keep fetching their own assets.
  webkit_security_manager_register_uri_scheme_as_display_isolated(security, scheme.c_str());
}

std::string web_view_address(std::string_view url) {
  const std::string text(url);
  if (g_uri_peek_scheme(text.c_str()) != nullptr) return text;
  return local_origin().page_address(url);
}

bool is_local_page_address(std::string_view address) {
  const std::string origin = local_origin().pages;
  if (!address.starts_with(origin)) return false;
  const std::string_view rest = address.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace pelikent::gtk
