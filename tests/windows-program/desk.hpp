// The desk as the whole-program test sees it from outside the program: this
// thread's messages handled while it waits (the stand-in taskbar and the
// double's answers arrive as messages), the program's windows read through
// Win32, a window of another program.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>

namespace pelikent::program_tests {

using Clock = std::chrono::steady_clock;
// Bounds on a program under Wine on a loaded machine, not speed figures.
inline constexpr Clock::duration bound = std::chrono::seconds(30);

// Handles this thread's messages, waiting up to `milliseconds` for the first.
void pump_for(DWORD milliseconds);

// Whether `check` came to hold within `within`, this thread's messages
// handled meanwhile.
template <class Check>
bool wait_until(Check check, Clock::duration within = bound) {
  const auto until = Clock::now() + within;
  for (;;) {
    if (check()) return true;
    if (Clock::now() > until) return false;
    pump_for(10);
  }
}

std::string class_of(HWND window);
std::string title_of(HWND window);
bool shown(HWND window);
// The open menu of a process (the system's menu window class).
HWND menu_of(DWORD process);

// A window of the test's own, shown in front of the program's.
class OtherWindow {
 public:
  OtherWindow();
  ~OtherWindow();
  OtherWindow(const OtherWindow&) = delete;
  OtherWindow& operator=(const OtherWindow&) = delete;
  HWND window() const { return window_; }

 private:
  HWND window_ = nullptr;
};

}  // namespace pelikent::program_tests
