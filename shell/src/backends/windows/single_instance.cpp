#include "backends/windows/single_instance.hpp"

#include <windows.h>

#include "backends/windows/wide_text.hpp"
#include "backends/windows/user_texts.hpp"

namespace pelikent::windows {
namespace {

// Marks the report among whatever else WM_COPYDATA might bring.
constexpr ULONG_PTR second_launch_report = 0x504c4b31;  // "PLK1"

// How long a later launch looks for the first one's window: the first may
// hold the mutex and still be creating it.
constexpr DWORD find_window_for_ms = 5000;
constexpr DWORD find_window_every_ms = 50;
constexpr UINT send_timeout_ms = 5000;

LRESULT CALLBACK listener_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  } else if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    auto* instance = reinterpret_cast<const SingleInstance*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (data && data->dwData == second_launch_report && instance) {
      instance->second_launch();
      return TRUE;
    }
    return FALSE;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Tells the first instance; false when its window never showed up.
bool report_to_first(const std::wstring& class_name) {
  HWND first = nullptr;
  for (DWORD waited = 0;
       !(first = FindWindowExW(HWND_MESSAGE, nullptr, class_name.c_str(), nullptr)) && waited < find_window_for_ms;
       waited += find_window_every_ms)
    Sleep(find_window_every_ms);
  if (!first) return false;
  // The first one brings its window to the front: only a process that has
  // the foreground may hand it on.
  DWORD first_process = 0;
  GetWindowThreadProcessId(first, &first_process);
  if (first_process) AllowSetForegroundWindow(first_process);
  COPYDATASTRUCT data{second_launch_report, 0, nullptr};
  DWORD_PTR answer = 0;
  return SendMessageTimeoutW(first, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, send_timeout_ms,
                             &answer) != 0;
}

}  // namespace

platform::Result<std::unique_ptr<SingleInstance>> SingleInstance::claim(std::string_view identifier,
                                                                        std::function<void()> on_second_launch) {
  const std::wstring name = wide_from_utf8(identifier) + L".instance";
  HANDLE mutex = CreateMutexW(nullptr, FALSE, (L"Local\\" + name).c_str());
  if (!mutex)
    return platform::failure(std::string(user_texts::single_instance_unchecked) + system_error_text(GetLastError()));
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    (void)report_to_first(name);
    return std::unique_ptr<SingleInstance>();
  }

  std::unique_ptr<SingleInstance> instance(new SingleInstance());
  instance->mutex_ = mutex;
  instance->class_name_ = name;
  instance->on_second_launch_ = std::move(on_second_launch);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = listener_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = name.c_str();
  if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return platform::failure(std::string(user_texts::single_instance_window_not_made) +
                             system_error_text(GetLastError()));
  // A message-only window: never shown, found only by its class.
  instance->window_ = CreateWindowExW(0, name.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      window_class.hInstance, instance.get());
  if (!instance->window_)
    return platform::failure(std::string(user_texts::single_instance_window_not_made) +
                             system_error_text(GetLastError()));
  return instance;
}

void SingleInstance::second_launch() const {
  if (on_second_launch_) on_second_launch_();
}

SingleInstance::~SingleInstance() {
  if (window_) DestroyWindow(static_cast<HWND>(window_));
  if (!class_name_.empty()) UnregisterClassW(class_name_.c_str(), GetModuleHandleW(nullptr));
  if (mutex_) CloseHandle(static_cast<HANDLE>(mutex_));
}

}  // namespace pelikent::windows
