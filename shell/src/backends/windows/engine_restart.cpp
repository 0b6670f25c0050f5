// The application's side of a browser process that ended: engine_restart.hpp.
#include "engine_restart.hpp"

#include <cstdio>
#include <utility>

#include "app.hpp"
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
  platform::Result<> started = start_environment(
      manifest_.identifier, [this](platform::Result<ComPtr<ICoreWebView2Environment>> environment) {
        engine_restarted(std::move(environment));
      });
  if (!started) engine_lost(started.error());
}

void WinApp::engine_restarted(platform::Result<ComPtr<ICoreWebView2Environment>> environment) {
  if (ending_) return;
  if (!environment) return engine_lost(environment.error());
  environment_ = std::move(*environment);
  engine_restarting_ = false;
  // Every window on the new engine, until one cannot be.
  platform::Result<> made;
  windows_.find_if([&](WebWindow& window) {
    made = window.remake_view(environment_.get());
    return !made;
  });
  if (!made) engine_lost(made.error());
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
