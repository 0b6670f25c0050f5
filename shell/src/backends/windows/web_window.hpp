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

#include "backends/shared/window_listener.hpp"
#include "bridge.hpp"
#include "bridge_channel.hpp"
#include "com_ptr.hpp"
#include "downloads.hpp"
#include "local_pages.hpp"
#include "platform/platform.hpp"
#include "top_level_hand_off.hpp"
#include "ui_thread.hpp"
#include "window_component.hpp"
#include "window_geometry.hpp"

namespace pelikent::windows {

class ProcessFailures;
class UiThread;

// What a window reports to the application.
class WindowListener : public shared::WindowListener {
 public:
  // The engine's browser process is gone: the window's view is closed for good.
  virtual void engine_ended(const std::string& label) = 0;
  // The window's view could not be made safe (a registration its safety
  // rests on failed): it is closed and loads nothing; `text` says why.
  virtual void view_failed(const std::string& label, const std::string& text) = 0;
};

// Everything a new window shares with the others.
struct WindowSetting {
  ICoreWebView2Environment* environment = nullptr;
  const platform::Manifest* manifest = nullptr;
  const std::vector<std::string>* platform_scripts = nullptr;
  const std::vector<platform::Plugin>* plugins = nullptr;
  WindowListener* listener = nullptr;
  // Where the bridge of the window's documents puts its calls.
  BridgeHost* calls = nullptr;
  // Where work that must not run inside an engine event waits for the loop.
  UiThread* ui = nullptr;
  HICON icon = nullptr;
  // The engine's developer tools (a development build only).
  bool developer_tools = false;
  // The profile's one view that takes workers' requests for the local pages.
  WorkerRequests* workers = nullptr;
};

class WebWindow final : private ViewEvents {
 public:
  static platform::Result<std::unique_ptr<WebWindow>> create(const WindowSetting& setting,
                                                             platform::WindowDefinition definition);
  ~WebWindow() override;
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
  // Whether the engine's print dialog can be asked for now: not before the
  // page, nor on a runtime without it (ICoreWebView2_16).
  platform::Result<> print_available() const;
  // The system's print dialog for the current page, asked for now: fails
  // where none can be asked for or the engine refuses the call.
  platform::Result<> print_now();
  // The same once the view is ready, its outcome no one's to hear.
  void print();
  platform::WindowInfo info() const;
  // The program ends: the view's downloads in flight end with it.
  void end_downloads() { downloads_->end_with_program(); }
  bool downloading() const { return downloads_->any(); }
  // After the engine's browser process ended: a new view of `environment`
  // in this same window, on the page it showed.
  platform::Result<> remake_view(ICoreWebView2Environment* environment);

 private:
  WebWindow(const WindowSetting& setting, platform::WindowDefinition definition);
  platform::Result<> build(const WindowSetting& setting);
  platform::Result<> request_view();
  HRESULT controller_ready(HRESULT result, ICoreWebView2Controller* controller);
  HRESULT view_failed(const std::string& text);
  void register_scripts();
  void script_registered();
  void when_ready(std::function<void()> action);
  void fit_view();
  UINT dpi() const;

  // ViewEvents: what the window's components hand back.
  HRESULT navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) override;
  HRESULT content_loading() override;
  HRESULT navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) override;
  void web_message(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) override;
  void frame_created(ICoreWebView2Frame* frame) override;
  void page_closes_window() override;
  void view_closed_for_good();
  HRESULT launching_external(ICoreWebView2LaunchingExternalUriSchemeEventArgs* args) override;
  // The frame's document is replaced by a new one.
  void frame_document_gone(ICoreWebView2Frame* frame);
  // The number of the sender's current document (the top one's, or the
  // frame's); nothing for a frame that is gone.
  std::optional<std::uint64_t> document_of(const void* sender, Sender kind) const;
  void release_view();
  // A web message of the top document or of a frame, answered from the loop
  // once the engine's handler has returned; `reply` posts the answer back.
  // `sender` is the top document's view or the frame, `kind` which of the two.
  void answer_later(ICoreWebView2WebMessageReceivedEventArgs* args, const void* sender, Sender kind,
                    std::function<void(const std::wstring&)> reply);
  void report_page_load(platform::LoadPhase phase, const std::string& url);
  bool close_requested();  // true: kept

  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT handle(UINT message, WPARAM w, LPARAM l);

  platform::WindowDefinition definition_;
  WindowStyles styles_;
  const platform::Manifest* manifest_;
  WindowListener* listener_;
  ComPtr<ICoreWebView2Environment> environment_;
  UiThread* ui_;
  bool developer_tools_;
  WorkerRequests* workers_;
  std::vector<std::string> scripts_;
  HWND window_ = nullptr;
  bool destroyed_ = false;
  // Work from the loop finds the window gone once this is.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);

  // The current request for a view: completions of an older one, or of a
  // window that is gone, find it expired and touch nothing.
  std::shared_ptr<char> view_request_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
  // The window's engine concerns, each of its own file (window_component.hpp).
  std::vector<std::unique_ptr<WindowComponent>> components_;
  std::size_t scripts_pending_ = 0;
  bool ready_ = false;  // the page is loading: requests go to the view at once
  std::deque<std::function<void()>> waiting_;
  // Frames are kept until the engine says they are gone, each with the
  // number of its current document: a message read from the loop after its
  // document left is the old document's, and is neither answered nor taken
  // into a call in parts (its reply would settle a call of the new one).
  struct Frame {
    ComPtr<ICoreWebView2Frame> frame;
    std::uint64_t document = 0;
  };
  std::map<ICoreWebView2Frame*, Frame> frames_;
  // Numbers are never given twice in a window, so a frame made where a gone
  // one was is not taken for it.
  std::uint64_t top_document_ = 0;
  std::uint64_t last_document_ = 0;

  // The current top-level navigation: its id and address, whether it was
  // refused, and whether its start has been reported.
  std::optional<std::uint64_t> refused_navigation_;
  // How often a refused one may still be handed to the system.
  TopLevelHandOff hand_off_;
  std::string navigation_address_;
  bool load_reported_ = false;
  std::optional<std::string> committed_address_;
  std::unique_ptr<ProcessFailures> process_failures_;
  std::shared_ptr<DownloadsInFlight> downloads_ = std::make_shared<DownloadsInFlight>();
  // The bridge of this view's documents, with its calls in parts.
  BridgeChannel bridge_;
};

}  // namespace pelikent::windows
