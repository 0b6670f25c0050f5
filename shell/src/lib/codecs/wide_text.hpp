// The seam speaks UTF-8; Windows speaks UTF-16. Every text that crosses goes
// through these, never through the narrow code page of the system. Here
// below both, so that the Windows file primitives and the backend share them.
#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

namespace pelikent::codecs {

// Invalid UTF-8 becomes U+FFFD, so a broken page-supplied name still shows.
std::wstring wide_from_utf8(std::string_view text);
std::string utf8_from_wide(std::wstring_view text);

}  // namespace pelikent::codecs

#endif
