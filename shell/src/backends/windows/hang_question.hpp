// The question a hung page puts to the user: wait for it, or load it again.
// A task dialog owned by the page's window, in the shell's own words; it is
// modal, so it is asked from the loop, never inside an engine's event.
#pragma once

#include <functional>

#include "webview2_header.hpp"

namespace pelikent::windows {

enum class HangAnswer { wait, reload, recovered };

class HangQuestion {
 public:
  // Asks, and returns the answer once there is one: the user's, or
  // `recovered` when answered() said so meanwhile. `opened` hears the
  // dialog's window once it is there.
  HangAnswer ask(HWND owner, const std::function<void(HWND)>& opened = {});
  // The page answers again: the question closes by itself.
  void page_recovered();
  bool open() const { return dialog_ != nullptr; }

  // The answers' button ids.
  static constexpr int wait_button = 100;
  static constexpr int reload_button = 101;

 private:
  static HRESULT CALLBACK callback(HWND dialog, UINT notification, WPARAM w, LPARAM l, LONG_PTR self);

  HWND dialog_ = nullptr;
  bool recovered_ = false;
  std::function<void(HWND)> opened_;
};

}  // namespace pelikent::windows
