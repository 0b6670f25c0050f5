// The seam's RGBA images as Windows icons, and texts cut to the fixed
// fields of the notification area's records.
#pragma once

#include <cstddef>
#include <string>

#include "platform/platform.hpp"

namespace pelikent::windows {

// A 32-bit icon with its alpha channel (an HICON, owned by the caller:
// DestroyIcon). Fails on an empty or inconsistent image.
platform::Result<void*> icon_from_rgba(const platform::Icon& image);

// Copies at most capacity - 1 UTF-16 units and a terminating NUL, never
// splitting a surrogate pair.
void copy_truncated(const std::wstring& text, wchar_t* field, std::size_t capacity);

}  // namespace pelikent::windows
