#include "authentication.hpp"

#include "c_callback_guard.hpp"

namespace pelikent::gtk {

std::optional<std::string> challenge_address(WebKitAuthenticationRequest* request) {
  WebKitSecurityOrigin* origin = webkit_authentication_request_get_security_origin(request);
  if (origin == nullptr) return std::nullopt;
  const gchar* scheme = webkit_security_origin_get_protocol(origin);
  const gchar* host = webkit_security_origin_get_host(origin);
  const guint16 port = webkit_security_origin_get_port(origin);
  std::optional<std::string> address;
  if (scheme != nullptr && host != nullptr) {
    address = std::string(scheme) + "://" + host;
    if (port != 0) *address += ":" + std::to_string(port);
    *address += "/";
  }
  webkit_security_origin_unref(origin);
  return address;
}

gboolean judge_authentication(WebKitAuthenticationRequest* request, const platform::CredentialsHook& may_ask) {
  if (webkit_authentication_request_is_for_proxy(request)) return FALSE;
  const bool asks = guarded("judging an authentication challenge", false, [&] {
    const std::optional<std::string> address = challenge_address(request);
    return address && may_ask && may_ask(*address);
  });
  if (asks) return FALSE;  // the engine's own dialog
  webkit_authentication_request_cancel(request);
  return TRUE;
}

}  // namespace pelikent::gtk
