// A message-only window of the calling thread, of a class of its own, whose
// GWLP_USERDATA holds the object its procedure works for: how the test
// doubles and drivers hear posted messages and WM_COPYDATA.
#pragma once

#include <windows.h>

namespace pelikent::testing {

inline HWND make_message_window(const wchar_t* class_name, WNDPROC procedure, void* owner) {
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = procedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = class_name;
  RegisterClassExW(&type);
  HWND window = CreateWindowExW(0, class_name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, type.hInstance, nullptr);
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
  return window;
}

}  // namespace pelikent::testing
