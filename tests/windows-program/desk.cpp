#include "desk.hpp"

#include "backends/windows/wide_text.hpp"

namespace pelikent::program_tests {

void pump_for(DWORD milliseconds) {
  MsgWaitForMultipleObjectsEx(0, nullptr, milliseconds, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

std::string class_of(HWND window) {
  wchar_t name[128] = {};
  GetClassNameW(window, name, 128);
  return windows::utf8_from_wide(name);
}

std::string title_of(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return windows::utf8_from_wide(text);
}

bool shown(HWND window) { return IsWindow(window) && IsWindowVisible(window); }

HWND menu_of(DWORD process) {
  for (HWND at = nullptr; (at = FindWindowExW(nullptr, at, L"#32768", nullptr)) != nullptr;) {
    DWORD owner = 0;
    GetWindowThreadProcessId(at, &owner);
    if (owner == process && IsWindowVisible(at)) return at;
  }
  return nullptr;
}

OtherWindow::OtherWindow() {
  WNDCLASSW type{};
  type.lpfnWndProc = DefWindowProcW;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = L"PelikentProgramTestOther";
  RegisterClassW(&type);
  window_ = CreateWindowExW(0, type.lpszClassName, L"Başka program", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                            nullptr, type.hInstance, nullptr);
  ShowWindow(window_, SW_SHOW);
  SetForegroundWindow(window_);
}

OtherWindow::~OtherWindow() { DestroyWindow(window_); }

}  // namespace pelikent::program_tests
