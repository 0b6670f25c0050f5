#include "bridge.hpp"

#include <cstddef>

#include <libsoup/soup.h>

#include "json_text.hpp"
#include "request_body.hpp"
#include "scheme_response.hpp"

extern const unsigned char pelikent_bridge_js[];
extern const std::size_t pelikent_bridge_js_size;
extern const unsigned char pelikent_global_api_js[];
extern const std::size_t pelikent_global_api_js_size;

namespace pelikent::gtk {
namespace {

constexpr std::string_view local_origin_prefix = "://";

std::string local_origin() {
  return std::string(platform::local_page_scheme) + std::string(local_origin_prefix) +
         std::string(platform::local_page_host);
}

void refuse(WebKitURISchemeRequest* request, guint status, std::string_view why, const char* origin) {
  SchemeResponse response{.status = status, .content_type = "application/json", .headers = {}};
  if (origin != nullptr) response.headers.emplace_back("Access-Control-Allow-Origin", origin);
  finish_request(request, response, json_string(why));
}

// "/<percent-encoded command>" → the command name.
std::optional<std::string> command_of(const gchar* path) {
  if (path == nullptr || path[0] != '/' || path[1] == '\0') return std::nullopt;
  gchar* name = g_uri_unescape_string(path + 1, nullptr);
  if (name == nullptr) return std::nullopt;
  std::string command(name);
  g_free(name);
  return command;
}

// The page puts its body's length in UTF-16 units into the address
// ("?units=<n>"); UTF-8 needs at most three bytes per unit.
std::size_t body_size_bound(const gchar* uri) {
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED_QUERY, nullptr);
  if (parsed == nullptr) return 0;
  std::size_t bound = 0;
  if (const gchar* query = g_uri_get_query(parsed); query != nullptr && g_str_has_prefix(query, "units=")) {
    const guint64 units = g_ascii_strtoull(query + 6, nullptr, 10);
    if (units < G_MAXSIZE / 3) bound = static_cast<std::size_t>(units) * 3;
  }
  g_uri_unref(parsed);
  return bound;
}

void on_bridge_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& host = *static_cast<BridgeHost*>(data);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers != nullptr ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  if (origin == nullptr) return refuse(request, 403, "bridge calls need the engine's Origin header", nullptr);
  const gchar* method = webkit_uri_scheme_request_get_http_method(request);
  if (method == nullptr || g_strcmp0(method, "POST") != 0)
    return refuse(request, 405, "bridge calls are POST requests", origin);

  const std::optional<std::string> label = host.label_of(webkit_uri_scheme_request_get_web_view(request));
  if (!label) return refuse(request, 403, "the call comes from no window of this program", origin);
  const std::optional<std::string> command = command_of(webkit_uri_scheme_request_get_path(request));
  if (!command) return refuse(request, 400, "no command named in the bridge address", origin);

  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  platform::Result<std::string> body = read_request_body(stream, body_size_bound(webkit_uri_scheme_request_get_uri(request)));
  if (stream != nullptr) g_object_unref(stream);
  if (!body) return refuse(request, 400, body.error(), origin);
  if (body->empty()) *body = "{}";

  const platform::Caller caller{
      .window_label = *label, .webview_label = *label, .origin = origin, .local = origin == local_origin()};
  std::optional<platform::Reply> reply = host.call(caller, *command, *body);

  SchemeResponse response{.status = 200, .content_type = "application/json", .headers = {}};
  response.headers.emplace_back("Access-Control-Allow-Origin", origin);
  response.headers.emplace_back("Cache-Control", "no-store");
  if (!reply) {
    response.status = 404;
    return finish_request(request, response, json_string("unknown command: " + *command));
  }
  if (!reply->ok) response.status = 400;
  finish_request(request, response, std::move(reply->json));
}

}  // namespace

void register_bridge_scheme(WebKitWebContext* context, BridgeHost& host) {
  const std::string scheme(platform::bridge_scheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_bridge_request, &host, nullptr);
  // Secure: an https page may call it without mixed-content blocking.
  // CORS-enabled: fetch may reach it at all from another origin.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

std::string_view bridge_script() {
  return {reinterpret_cast<const char*>(pelikent_bridge_js), pelikent_bridge_js_size};
}

std::string_view global_api_script() {
  return {reinterpret_cast<const char*>(pelikent_global_api_js), pelikent_global_api_js_size};
}

}  // namespace pelikent::gtk
