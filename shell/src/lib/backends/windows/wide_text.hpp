// The seam speaks UTF-8; Windows speaks UTF-16. Every text that crosses goes
// through these, never through the narrow code page of the system.
#pragma once

#include <string>
#include <string_view>

namespace pelikent::windows {

// Invalid UTF-8 becomes U+FFFD, so a broken page-supplied name still shows.
std::wstring wide_from_utf8(std::string_view text);
std::string utf8_from_wide(std::wstring_view text);

// The system's text for an error code (GetLastError, an HRESULT), as UTF-8,
// without the trailing line break; the number when the system has none.
std::string system_error_text(unsigned long code);

}  // namespace pelikent::windows
