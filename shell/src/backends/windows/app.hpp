// The application of the Windows backend: the engine's environment, the
// windows by label, and the message loop of the UI thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "backends/shared/app_router.hpp"
#include "backends/shared/crash_recovery.hpp"
#include "backends/shared/window_registry.hpp"
#include "backends/shared/window_reports.hpp"
#include "com_ptr.hpp"
#include "platform/platform.hpp"
#include "single_instance.hpp"
#include "tray.hpp"
#include "ui_thread.hpp"
#include "web_window.hpp"

namespace pelikent::windows {

class WinApp final : public platform::App, private shared::WindowReports<WindowListener, WebWindow> {
 public:
  WinApp(const platform::Manifest& manifest, platform::Application application);
  ~WinApp() override;
  WinApp(const WinApp&) = delete;
  WinApp& operator=(const WinApp&) = delete;

  // Runs the message loop until exit() or a fatal error.
  platform::Result<int> run();

  // Any thread.
  platform::LocalOrigin local_origin() const override;
  bool has_window(std::string_view label) override;
  platform::Result<> show(std::string_view label) override;
  platform::Result<> hide(std::string_view label) override;
  platform::Result<> unminimize(std::string_view label) override;
  platform::Result<> focus(std::string_view label) override;
  platform::Result<> close(std::string_view label) override;
  platform::Result<> eval(std::string_view label, std::string script) override;
  platform::Result<> print(std::string_view label) override;

  // UI thread.
  platform::Result<> create_window(platform::WindowDefinition definition) override;
  platform::Result<platform::WindowInfo> window_info(std::string_view label) override;
  std::vector<std::string> window_labels() override;
  platform::Result<> create_tray(platform::TrayDefinition definition) override;
  std::optional<platform::Icon> default_window_icon() override;
  void exit(int status) override;
  platform::Result<> notify(std::string_view title, std::string_view body, platform::Notice kind) override;
  platform::Result<> open_with_default(std::string_view address_or_path) override;
  platform::Result<> show_in_folder(const std::filesystem::path& file) override;
  std::optional<std::filesystem::path> downloads_folder() override;
  std::filesystem::path temp_folder() override;
  std::filesystem::path documents_folder() override;

 private:
  void environment_ready(platform::Result<ComPtr<ICoreWebView2Environment>> environment);
  platform::Result<> start();
  void stop_with(std::string error);
  // The system ends the program (tray.hpp, Tray::on_end): as the tray's
  // quit, with status 0; `at_once` puts everything right before returning.
  void end_program(bool at_once);
  // What must be done before the process may end, once: the hook that
  // closes the application's lifetime, the downloads in flight, the icon.
  void finish();
  // The engine's browser process ended (engine_restart.cpp).
  void restart_engine();
  void engine_restarted(platform::Result<ComPtr<ICoreWebView2Environment>> environment);
  void engine_lost(std::string_view reason);
  // A newer runtime is there (engine_restart.cpp): taken up by a new
  // environment and new views at the next moment nobody is working.
  void watch_runtime_versions();
  void take_up_new_runtime();
  bool nobody_working();
  // Checks the label now, carries `action` out on the UI thread.
  platform::Result<> request(std::string_view label, std::function<void(WebWindow&)> action, bool later = false);

  // A window is out of the registry (shared/window_reports.hpp).
  void window_gone(const std::string& label) override;
  // WindowListener: what only this engine's windows report.
  void engine_ended(const std::string& label) override;
  void view_failed(const std::string& label, const std::string& text) override;

  const platform::Manifest& manifest_;
  platform::Application application_;
  std::unique_ptr<SingleInstance> instance_;
  std::unique_ptr<UiThread> ui_;
  std::unique_ptr<Tray> tray_;
  ComPtr<ICoreWebView2Environment> environment_;
  HICON icon_ = nullptr;
  bool ending_ = false;  // exit() or a fatal error: no more hooks
  bool finished_ = false;
  std::optional<std::string> fatal_;
  int exit_status_ = 0;
  bool engine_restarting_ = false;
  bool new_runtime_waiting_ = false;
  bool session_locked_ = false;
  EventRegistrationToken version_token_{};
  shared::CrashRecovery engine_restarts_;

  // UI thread only.
  // Before the windows: each tells it when its view goes.
  WorkerRequests workers_;
  shared::AppRouter router_{*this, application_, ending_};
  shared::WindowRegistry<WebWindow> windows_;
};

}  // namespace pelikent::windows
