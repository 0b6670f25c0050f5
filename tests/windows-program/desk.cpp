#include "desk.hpp"

#include "backends/windows/wide_text.hpp"

namespace pelikent::program_tests {
namespace {

constexpr const wchar_t* shell_folders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr const wchar_t* downloads_value = L"{374DE290-123F-4565-9164-39C4925E467B}";

}  // namespace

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

DownloadsHere::DownloadsHere(const std::filesystem::path& folder) {
  RegCreateKeyExW(HKEY_CURRENT_USER, shell_folders, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
  DWORD size = sizeof saved_;
  had_value_ = RegQueryValueExW(key_, downloads_value, nullptr, &saved_type_, reinterpret_cast<BYTE*>(saved_), &size) ==
               ERROR_SUCCESS;
  saved_size_ = size;
  const std::wstring path = folder.wstring();
  RegSetValueExW(key_, downloads_value, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                 static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
}

DownloadsHere::~DownloadsHere() {
  if (had_value_)
    RegSetValueExW(key_, downloads_value, 0, saved_type_, reinterpret_cast<const BYTE*>(saved_), saved_size_);
  else
    RegDeleteValueW(key_, downloads_value);
  RegCloseKey(key_);
}

}  // namespace pelikent::program_tests
