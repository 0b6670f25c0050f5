// One running program per user session: the first process to claim the
// identifier keeps it while it lives; a later launch tells the first one and
// ends.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace pelikent::windows {

class SingleInstance {
 public:
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Claims the named mutex "Local\<identifier>.instance". The first claimer
  // gets the instance: a message-only window of the class
  // "<identifier>.instance" that runs on_second_launch, on the calling
  // thread's message loop, whenever a later launch reports itself. A later
  // claimer finds that window, sends it the report (WM_COPYDATA), lets it
  // take the foreground, and gets nothing back: it should end.
  static platform::Result<std::unique_ptr<SingleInstance>> claim(std::string_view identifier,
                                                                 std::function<void()> on_second_launch);

  // What the listening window does with a report (its window procedure).
  void second_launch() const;

 private:
  SingleInstance() = default;
  void* mutex_ = nullptr;   // HANDLE
  void* window_ = nullptr;  // HWND
  std::wstring class_name_;
  std::function<void()> on_second_launch_;
};

}  // namespace pelikent::windows
