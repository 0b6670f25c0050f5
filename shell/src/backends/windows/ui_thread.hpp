// Requests from any thread, carried out on the UI thread: a message-only
// window of the UI thread receives them from the message loop.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "webview2_header.hpp"

namespace pelikent::windows {

class UiThread {
 public:
  // On the thread that runs the message loop.
  UiThread();
  ~UiThread();
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

  bool ready() const { return window_ != nullptr; }
  bool on_ui_thread() const { return GetCurrentThreadId() == thread_; }
  // On the UI thread: at once. From another thread: from the loop.
  void run(std::function<void()> task);
  // Always from the loop, after what is queued now, even on the UI thread.
  void later(std::function<void()> task);
  // No more tasks run; those queued are dropped.
  void stop();

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM, LPARAM);
  void drain();

  DWORD thread_;
  HWND window_ = nullptr;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool stopped_ = false;
};

}  // namespace pelikent::windows
