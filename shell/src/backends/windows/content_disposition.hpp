// The file name a response's Content-Disposition header gives (RFC 6266):
// filename* (RFC 8187, UTF-8 or ISO-8859-1, percent-encoded) before
// filename (a token or a quoted string). Nothing when it names none. The
// name is as the server wrote it; cleaning it is the download hook's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelikent::windows {

std::optional<std::string> content_disposition_file_name(std::string_view header);

}  // namespace pelikent::windows
