// A fatal start-up message in a box of its own: the windowed program has no
// console, so the standard error alone would reach nobody.
#include <windows.h>

#include "backends/windows/wide_text.hpp"
#include "platform/platform.hpp"

namespace pelikent::platform {

void show_fatal_message(std::string_view message) {
  const std::wstring text = windows::wide_from_utf8(message);
  // No owner window: the box is a window of its own, on top, in the taskbar.
  MessageBoxW(nullptr, text.c_str(), L"Pelikent", MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}

}  // namespace pelikent::platform
