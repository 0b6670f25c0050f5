// The application's side of a browser process that ended: engine_restart.hpp.
#include "engine_restart.hpp"

#include <cstdio>
#include <utility>

#include "app.hpp"
#include "com_callback.hpp"
#include "webview_environment.hpp"

namespace pelikent::windows {

void WinApp::engine_ended(const std::string&) {
  // Every view reports it; the first one starts the restart, from the loop.
  if (ending_ || std::exchange(engine_restarting_, true)) return;
  ui_->later([this] { restart_engine(); });
}

void WinApp::restart_engine() {
  if (ending_) return;
  if (!engine_restarts_.reload_allowed(shared::CrashRecovery::Clock::now())) return engine_lost({});
  environment_.reset();
  platform::Result<> started =
      start_environment(manifest_.identifier, [this](platform::Result<ComPtr<ICoreWebView2Environment>> environment) {
        engine_restarted(std::move(environment));
      });
  if (!started) engine_lost(started.error());
}

void WinApp::engine_restarted(platform::Result<ComPtr<ICoreWebView2Environment>> environment) {
  if (ending_) return;
  if (!environment) return engine_lost(environment.error());
  environment_ = std::move(*environment);
  engine_restarting_ = false;
  watch_runtime_versions();
  // Every window on the new engine, until one cannot be.
  platform::Result<> made;
  windows_.find_if([&](WebWindow& window) {
    made = window.remake_view(environment_.get());
    return !made;
  });
  if (!made) engine_lost(made.error());
}

void WinApp::watch_runtime_versions() {
  if (!environment_) return;
  auto handler = PELIKENT_CALLBACK(ICoreWebView2NewBrowserVersionAvailableEventHandler,
                                   [this](ICoreWebView2Environment*, IUnknown*) {
                                     new_runtime_waiting_ = true;
                                     ui_->later([this] { take_up_new_runtime(); });
                                     return S_OK;
                                   });
  // Without it the old runtime goes on: nothing is lost but the update.
  (void)environment_->add_NewBrowserVersionAvailable(handler.get(), &version_token_);
}

bool WinApp::nobody_working() {
  // The main window on screen: the user may be in the middle of a form.
  WebWindow* main = windows_.find("main");
  if (main != nullptr && IsWindowVisible(main->handle()) && !session_locked_) return false;
  bool busy = false;
  windows_.for_each([&](WebWindow& window) {
    // A download would end with its engine, a print window with its dialog.
    if (window.downloading() || window.label().starts_with("print-")) busy = true;
  });
  return !busy;
}

void WinApp::take_up_new_runtime() {
  if (!new_runtime_waiting_ || ending_ || engine_restarting_ || !environment_ || !nobody_working()) return;
  new_runtime_waiting_ = false;
  engine_restarting_ = true;
  environment_->remove_NewBrowserVersionAvailable(version_token_);
  // As after the browser process's end, but not counted against it: the
  // views are made again on their pages by the new engine.
  environment_.reset();
  platform::Result<> started =
      start_environment(manifest_.identifier, [this](platform::Result<ComPtr<ICoreWebView2Environment>> environment) {
        engine_restarted(std::move(environment));
      });
  if (!started) engine_lost(started.error());
}

void WinApp::engine_lost(std::string_view reason) {
  ending_ = true;  // no more hooks, no more requests
  // From the loop: a modal box inside an engine event is not supported.
  ui_->later([this, text = engine_lost_text(reason)] {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    platform::show_fatal_message(text);
    exit_status_ = engine_lost_status;
    PostQuitMessage(engine_lost_status);
  });
}

}  // namespace pelikent::windows
