// Answers to requests of the shell's own schemes (local pages, the bridge).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <webkit2/webkit2.h>

namespace pelikent::gtk {

struct SchemeResponse {
  guint status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;  // besides Content-Type
};

// Finishes the request with `body`, handed over without a copy. The content
// type goes into the response headers too: set only on the response, fetch
// does not see it as a Content-Type header.
void finish_request(WebKitURISchemeRequest* request, const SchemeResponse& response, std::string body);
void finish_request(WebKitURISchemeRequest* request, const SchemeResponse& response, std::vector<std::uint8_t> body);

}  // namespace pelikent::gtk
