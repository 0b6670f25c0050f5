// One window of the program: a Win32 window holding one WebView2 controller,
// built from a window definition. UI thread only.
//
// The engine makes the controller asynchronously: the window exists (and
// can be shown, hidden, closed) at once, and the page is loaded once the
// controller is there and every page script is registered with it, so the
// first document already runs them. Scripts evaluated before that wait.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "backends/shared/crash_recovery.hpp"
#include "bridge.hpp"
#include "bridge_channel.hpp"
#include "com_ptr.hpp"
#include "platform/platform.hpp"
#include "window_geometry.hpp"

namespace pelikent::windows {

// What a window reports to the application.
class WindowListener : public BridgeHost {
 public:
  virtual void page_load(const std::string& label, platform::LoadPhase phase, std::string_view url) = 0;
  virtual void window_event(const std::string& label, platform::WindowEvent& event) = 0;
  // The window is gone; the listener may delete the WebWindow now.
  virtual void window_destroyed(const std::string& label) = 0;
  // The page called window.close(): a close request, carried out later.
  virtual void page_closes_window(const std::string& label) = 0;
};

// Everything a new window shares with the others.
struct WindowSetting {
  ICoreWebView2Environment* environment = nullptr;
  const platform::Manifest* manifest = nullptr;
  const std::vector<std::string>* platform_scripts = nullptr;
  const std::vector<platform::Plugin>* plugins = nullptr;
  WindowListener* listener = nullptr;
  HICON icon = nullptr;
};

class WebWindow {
 public:
  static platform::Result<std::unique_ptr<WebWindow>> create(const WindowSetting& setting, platform::WindowDefinition definition);
  ~WebWindow();
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  const std::string& label() const { return definition_.label; }
  HWND handle() const { return window_; }

  void show();
  void hide();
  void unminimize();
  void focus();
  // As the close button: the close-request event first, which may keep the window.
  void request_close();
  void eval(const std::string& script);
  // The engine's print dialog for the current page.
  void print();
  platform::WindowInfo info() const;

 private:
  WebWindow(const WindowSetting& setting, platform::WindowDefinition definition);
  platform::Result<> build(const WindowSetting& setting);
  HRESULT controller_ready(HRESULT result, ICoreWebView2Controller* controller);
  HRESULT attach_handlers();
  void register_scripts();
  void script_registered();
  void when_ready(std::function<void()> action);
  void fit_view();
  UINT dpi() const;

  HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT on_content_loading();
  HRESULT on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args);
  HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs* args);
  HRESULT on_frame_created(ICoreWebView2Frame* frame);
  void report_page_load(platform::LoadPhase phase, const std::string& url);
  bool close_requested();  // true: kept

  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT handle(UINT message, WPARAM w, LPARAM l);

  platform::WindowDefinition definition_;
  WindowStyles styles_;
  const platform::Manifest* manifest_;
  WindowListener* listener_;
  ComPtr<ICoreWebView2Environment> environment_;
  std::vector<std::string> scripts_;
  HWND window_ = nullptr;
  bool destroyed_ = false;

  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
  std::size_t scripts_pending_ = 0;
  bool ready_ = false;  // the page is loading: requests go to the view at once
  std::deque<std::function<void()>> waiting_;
  // Frames are kept until the engine says they are gone.
  std::map<ICoreWebView2Frame*, ComPtr<ICoreWebView2Frame>> frames_;

  // The current top-level navigation: its id and address, whether it was
  // refused, and whether its start has been reported.
  std::optional<std::uint64_t> refused_navigation_;
  std::string navigation_address_;
  bool load_reported_ = false;
  std::optional<std::string> committed_address_;
  std::string reload_address_;  // where a reload after a renderer's end goes
  shared::CrashRecovery crash_recovery_;
  // The bridge of this view's documents, with its calls in parts.
  BridgeChannel bridge_;
};

}  // namespace pelikent::windows
