#include "scheme_response.hpp"

#include <cstdint>

#include <libsoup/soup.h>

namespace pelikent::gtk {
namespace {

template <class Buffer>
GBytes* bytes_owning(Buffer body) {
  auto* owned = new Buffer(std::move(body));
  return g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<Buffer*>(p); }, owned);
}

const char* reason_for(guint status) {
  switch (status) {
    case 200: return "OK";
    case 202: return "Accepted";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    default: return nullptr;
  }
}

void finish_with_bytes(WebKitURISchemeRequest* request, const SchemeResponse& response, GBytes* bytes) {
  const gsize size = g_bytes_get_size(bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(answer, response.status, reason_for(response.status));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (!response.content_type.empty()) {
    webkit_uri_scheme_response_set_content_type(answer, response.content_type.c_str());
    soup_message_headers_replace(headers, "Content-Type", response.content_type.c_str());
  }
  for (const auto& [name, value] : response.headers) soup_message_headers_replace(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
}

}  // namespace

void finish_request(WebKitURISchemeRequest* request, const SchemeResponse& response, std::string body) {
  finish_with_bytes(request, response, bytes_owning(std::move(body)));
}

void finish_request(WebKitURISchemeRequest* request, const SchemeResponse& response, std::vector<std::uint8_t> body) {
  finish_with_bytes(request, response, bytes_owning(std::move(body)));
}

}  // namespace pelikent::gtk
