#include "test_server.hpp"

#include <stdexcept>

namespace pelikent::testing {

TestServer::TestServer() : server_(soup_server_new(nullptr, nullptr)) { listen(); }

TestServer::TestServer(const std::string& certificate_file, const std::string& key_file) : secure_(true) {
  GError* error = nullptr;
  GTlsCertificate* certificate = g_tls_certificate_new_from_files(certificate_file.c_str(), key_file.c_str(), &error);
  if (certificate == nullptr) throw std::runtime_error(error->message);
  server_ = soup_server_new("tls-certificate", certificate, nullptr);
  g_object_unref(certificate);
  listen();
}

TestServer::~TestServer() {
  soup_server_disconnect(server_);
  g_object_unref(server_);
}

void TestServer::listen() {
  soup_server_add_handler(server_, nullptr, on_request, this, nullptr);
  GError* error = nullptr;
  const auto options = secure_ ? SOUP_SERVER_LISTEN_HTTPS : static_cast<SoupServerListenOptions>(0);
  if (!soup_server_listen_local(server_, 0,
                                static_cast<SoupServerListenOptions>(options | SOUP_SERVER_LISTEN_IPV4_ONLY), &error))
    throw std::runtime_error(error->message);
  GSList* uris = soup_server_get_uris(server_);
  port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

std::string TestServer::origin(const std::string& host) const {
  return std::string(secure_ ? "https://" : "http://") + host + ":" + std::to_string(port_);
}

void TestServer::on_request(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
  auto& self = *static_cast<TestServer*>(data);
  self.requested_.emplace_back(path);
  const auto found = self.pages_.find(path);
  if (found == self.pages_.end()) {
    soup_server_message_set_status(message, 404, nullptr);
    return;
  }
  const ServedPage& page = found->second;
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  for (const auto& [name, value] : page.headers) soup_message_headers_replace(headers, name.c_str(), value.c_str());
  soup_server_message_set_status(message, page.status, nullptr);
  soup_server_message_set_response(message, page.content_type.c_str(), SOUP_MEMORY_COPY, page.body.data(),
                                   page.body.size());
}

}  // namespace pelikent::testing
