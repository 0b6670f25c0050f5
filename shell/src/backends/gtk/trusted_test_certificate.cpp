#include "trusted_test_certificate.hpp"

#include <string>
#include <string_view>

#include <gio/gio.h>

#ifndef PELIKENT_TEST_TRUSTED_CERT
#define PELIKENT_TEST_TRUSTED_CERT ""
#endif

namespace pelikent::gtk {

void trust_test_certificate(WebKitWebContext* context) {
  constexpr std::string_view path = PELIKENT_TEST_TRUSTED_CERT;
  if (path.empty()) return;
  GError* error = nullptr;
  GTlsCertificate* certificate = g_tls_certificate_new_from_file(path.data(), &error);
  if (certificate == nullptr) {
    g_warning("test certificate %s not loaded: %s", path.data(), error->message);
    g_error_free(error);
    return;
  }
  // Every DNS name and address in the certificate's subject alternative names.
  if (GPtrArray* names = g_tls_certificate_get_dns_names(certificate)) {
    for (guint i = 0; i < names->len; ++i) {
      gsize size = 0;
      const auto* bytes = static_cast<const char*>(g_bytes_get_data(static_cast<GBytes*>(names->pdata[i]), &size));
      const std::string host(bytes, size);
      webkit_web_context_allow_tls_certificate_for_host(context, certificate, host.c_str());
    }
    g_ptr_array_unref(names);
  }
  if (GPtrArray* addresses = g_tls_certificate_get_ip_addresses(certificate)) {
    for (guint i = 0; i < addresses->len; ++i) {
      gchar* host = g_inet_address_to_string(static_cast<GInetAddress*>(addresses->pdata[i]));
      webkit_web_context_allow_tls_certificate_for_host(context, certificate, host);
      g_free(host);
    }
    g_ptr_array_unref(addresses);
  }
  g_object_unref(certificate);
}

}  // namespace pelikent::gtk
