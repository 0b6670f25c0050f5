#include "backends/windows/tray_icon_image.hpp"
#include "backends/windows/user_texts.hpp"

#include <windows.h>

#include <cstring>
#include <vector>

namespace pelikent::windows {

platform::Result<void*> icon_from_rgba(const platform::Icon& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
    return platform::failure(std::string(user_texts::icon_image_invalid));
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = image.width;
  header.bV5Height = -image.height;  // rows top to bottom, as the seam's images
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00ff0000;
  header.bV5GreenMask = 0x0000ff00;
  header.bV5BlueMask = 0x000000ff;
  header.bV5AlphaMask = 0xff000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!color || !bits) return platform::failure(std::string(user_texts::icon_image_not_made));
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {  // RGBA → BGRA, alpha kept straight
    out[i] = image.rgba[i + 2];
    out[i + 1] = image.rgba[i + 1];
    out[i + 2] = image.rgba[i];
    out[i + 3] = image.rgba[i + 3];
  }
  // The alpha channel decides; the mask is only there because an icon must
  // have one.
  const std::vector<std::uint8_t> zeros(static_cast<std::size_t>((image.width + 15) / 16 * 2) * image.height, 0);
  HBITMAP mask = CreateBitmap(image.width, image.height, 1, 1, zeros.data());
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = color;
  info.hbmMask = mask;
  HICON icon = mask ? CreateIconIndirect(&info) : nullptr;
  DeleteObject(color);
  if (mask) DeleteObject(mask);
  if (!icon) return platform::failure(std::string(user_texts::icon_not_made));
  return static_cast<void*>(icon);
}

void copy_truncated(const std::wstring& text, wchar_t* field, std::size_t capacity) {
  if (capacity == 0) return;
  std::size_t length = std::min(text.size(), capacity - 1);
  // A high surrogate at the cut would stand alone.
  if (length > 0 && length < text.size() && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF) --length;
  std::memcpy(field, text.data(), length * sizeof(wchar_t));
  field[length] = L'\0';
}

}  // namespace pelikent::windows
