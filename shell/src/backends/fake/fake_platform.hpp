// The in-process test double of platform::Platform. run() does what a real
// backend does up to the event loop: it creates the manifest's start
// windows, then calls setup, and returns. The test then plays the event
// loop: page loads, window events, navigations, tray clicks, menu picks,
// second launches and page commands, each handed to the shell's hooks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "backends/fake/fake_app.hpp"
#include "backends/shared/parted_bodies.hpp"
#include "platform/platform.hpp"

namespace pelikent::fake {

class FakePlatform : public platform::Platform {
 public:
  FakeApp& app() { return app_; }

  // run() fails with this text before doing anything (the platform cannot
  // build the application).
  void fail_run_with(std::string error) { run_failure_ = std::move(error); }
  // run() returns this status instead of the one given to App::exit.
  void end_run_with_status(int status) { run_status_ = status; }

  // Stores the application, takes the manifest's default icon as the app's,
  // creates the start windows in order, then calls setup. Returns the exit
  // status so far (0 when nothing asked to exit), or the first error.
  platform::Result<int> run(const platform::Manifest& manifest, platform::Application application) override;

  const platform::Application& application() const { return application_; }
  const platform::Manifest* manifest() const { return manifest_; }
  bool setup_called() const { return setup_called_; }

  // --- the event loop, played by the test ------------------------------------------
  // The window's own page-load hook, then the application-wide one.
  void load_page(std::string_view label, platform::LoadPhase phase, std::string_view url);
  // The window-event hook; a close request that nobody prevents closes the
  // window. Returns the event as the hook left it.
  platform::WindowEvent window_event(std::string_view label, platform::WindowEventKind kind);
  // The window's navigation hook; true when the window has none.
  bool navigate(std::string_view label, std::string_view url);
  // The window's download hook, if any.
  void download(std::string_view label, platform::DownloadEvent& event);
  // The handlers of the most recently created tray icon.
  void tray_event(const platform::TrayEvent& event);
  void pick_menu_item(std::string_view item_id);
  void second_launch();
  // The most recent tray icon's host began or stopped showing it: the
  // App's tray_shown answers `shown` from now on.
  void tray_shown(bool shown);
  // The user chose one of the program's notifications.
  void notification_activated();
  // The event loop ends: the application's on_exit.
  void end_run();
  // A page's call as a bridge delivers it: the record is the call's own
  // (a copy here), handed to on_command to use up.
  std::optional<platform::Reply> command(const platform::Caller& caller, std::string_view name, std::string args_json);
  // The same call as a bridge sends a large record: in parts of `part_size`
  // bytes through the shared piece (backends/shared/parted_bodies.hpp),
  // which hands them to Application::open_parted_call's consumer or gathers
  // them for on_command. With `parts_sent`, only that many parts go and the
  // call is left waiting, as when its page goes away; the reply is then
  // nothing. A failure of the shared piece is a failed reply with its text.
  std::optional<platform::Reply> command_in_parts(
      const platform::Caller& caller, std::string_view name, std::string_view args_json, std::size_t part_size,
      std::optional<std::size_t> parts_sent = std::nullopt,
      shared::PartedBodies::Clock::time_point now = shared::PartedBodies::Clock::now());
  shared::PartedBodies& parted() { return parted_; }

 private:
  FakeApp app_;
  platform::Application application_;
  shared::PartedBodies parted_;
  unsigned parted_calls_ = 0;
  const platform::Manifest* manifest_ = nullptr;
  std::optional<std::string> run_failure_;
  std::optional<int> run_status_;
  bool setup_called_ = false;
};

}  // namespace pelikent::fake
