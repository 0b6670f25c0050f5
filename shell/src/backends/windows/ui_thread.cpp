#include "ui_thread.hpp"

namespace pelikent::windows {
namespace {

constexpr UINT task_message = WM_APP + 1;
constexpr const wchar_t* class_name = L"PelikentUiThread";

}  // namespace

UiThread::UiThread() : thread_(GetCurrentThreadId()) {
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = &UiThread::procedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = class_name;
  RegisterClassExW(&type);  // fails harmlessly when registered already
  window_ = CreateWindowExW(0, class_name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, type.hInstance, nullptr);
  if (window_ != nullptr) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

UiThread::~UiThread() {
  stop();
  if (window_ != nullptr) DestroyWindow(window_);
}

void UiThread::run(std::function<void()> task) {
  if (on_ui_thread()) {
    if (!stopped_) task();
    return;
  }
  later(std::move(task));
}

void UiThread::later(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    tasks_.push_back(std::move(task));
  }
  PostMessageW(window_, task_message, 0, 0);
}

void UiThread::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  tasks_.clear();
}

void UiThread::drain() {
  // One task per message: a task that queues another does not starve the loop.
  std::function<void()> task;
  {
    std::lock_guard lock(mutex_);
    if (tasks_.empty()) return;
    task = std::move(tasks_.front());
    tasks_.pop_front();
  }
  task();
}

LRESULT CALLBACK UiThread::procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == task_message) {
    if (auto* self = reinterpret_cast<UiThread*>(GetWindowLongPtrW(window, GWLP_USERDATA))) self->drain();
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

}  // namespace pelikent::windows
