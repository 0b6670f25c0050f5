// The seam speaks UTF-8; Windows speaks UTF-16. Every text that crosses goes
// through these, never through the narrow code page of the system (the
// conversions are the codecs', shared with the Windows file primitives).
#pragma once

#include <string>

#include "codecs/wide_text.hpp"

namespace pelikent::windows {

using codecs::utf8_from_wide;
using codecs::wide_from_utf8;

// The system's text for an error code (GetLastError, an HRESULT), as UTF-8,
// without the trailing line break; the number when the system has none.
std::string system_error_text(unsigned long code);

}  // namespace pelikent::windows
