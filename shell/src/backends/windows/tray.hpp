// The tray icon (the notification area): Shell_NotifyIconW with
// NOTIFYICON_VERSION_4 behind a hidden window of its own that receives the
// icon's messages on the thread that created it (the UI thread).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/platform.hpp"

namespace pelikent::windows {

class Tray {
 public:
  // Adds the icon. A left-button release on it reaches on_tray as a left
  // click (the core shows the window); a right click (the shell's context
  // menu request) opens the menu, after taking the foreground so that the
  // menu closes when the user clicks elsewhere, and a picked item reaches
  // on_menu with its id. When the taskbar starts again (Explorer restarted,
  // or not yet up at log-on) the icon is added again. `app` outlives the
  // tray.
  static platform::Result<std::unique_ptr<Tray>> create(platform::App& app, platform::TrayDefinition definition);
  ~Tray();  // removes the icon
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // The window the icon belongs to (an HWND) and the icon's id under it.
  void* window() const { return window_; }
  unsigned icon_id() const { return 1; }
  // True once the shell has taken the icon.
  bool shown() const { return shown_; }

  // Who ends the program when the system asks the tray's window to (the
  // end of the session, or WM_CLOSE as the Restart Manager sends it to what
  // is left of a program): `at_once` when the session may end as soon as
  // the message returns, so that everything must be put right before then.
  void on_end(std::function<void(bool at_once)> end) { end_ = std::move(end); }
  // Who hears the user's session locked and unlocked (WM_WTSSESSION_CHANGE).
  void on_session(std::function<void(bool locked)> session) { session_ = std::move(session); }
  // Takes the icon out of the notification area (once; the destructor
  // does it too).
  void remove_icon();

  // The window procedure's work.
  long long handle(unsigned message, unsigned long long wparam, long long lparam);

 private:
  Tray() = default;
  bool add_icon();
  void show_menu(int x, int y);

  platform::App* app_ = nullptr;
  platform::TrayDefinition definition_;
  void* window_ = nullptr;  // HWND
  void* icon_ = nullptr;    // HICON
  unsigned taskbar_created_ = 0;
  bool shown_ = false;
  std::function<void(bool at_once)> end_;
  std::function<void(bool locked)> session_;
};

}  // namespace pelikent::windows
