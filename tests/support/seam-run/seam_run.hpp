// One run of the backend the build chose, driven through the seam alone
// (make_platform(), App, the hooks): a manifest with pages of the test's own,
// a command handler that records every call, and a watchdog. Nothing here
// knows the platform under it, so every backend runs the same suite. Each
// test is its own process (ctest runs them one by one), so each run starts
// with a fresh application, web context and data folders.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/platform.hpp"

namespace pelikent::testing {

// Page helpers, put into every test page: `call` (the internal bridge),
// `settle` (a promise → {value} or {error}) and `report` (the results, to
// the test).
extern const char* const page_helpers;

struct RecordedCall {
  platform::Caller caller;
  std::string command;
  std::string args;
  std::thread::id thread;
};

struct PageLoad {
  std::string label;
  platform::LoadPhase phase;
  std::string url;
};

struct WindowEventSeen {
  std::string label;
  platform::WindowEventKind kind;
};

class SeamRun {
 public:
  // The recorded call's record is the command's to use up, as on the seam.
  using CommandFn = std::function<std::optional<platform::Reply>(platform::App&, RecordedCall&)>;
  // Ends a run that took too long: on the UI thread, sets timed_out and
  // exits with 99. Called once, `seconds` after setup began.
  using Watchdog = std::function<void(platform::App&, int seconds, std::function<void()> on_ui_thread)>;

  SeamRun();
  ~SeamRun();
  SeamRun(const SeamRun&) = delete;
  SeamRun& operator=(const SeamRun&) = delete;

  // Local pages: "/name.html" → content (the type from the extension).
  void add_page(std::string path, std::string content);
  void add_asset(std::string path, std::vector<std::uint8_t> bytes, std::string content_type);
  static platform::WindowDefinition window(std::string label, std::string url);

  // Runs the event loop until exit() or the watchdog (which exits with 99).
  platform::Result<int> run(int timeout_seconds = 30);

  platform::Manifest manifest;
  platform::Application application;  // on_command, setup and the hooks are the run's own
  std::function<platform::Result<>(platform::App&)> setup;
  std::function<void(platform::App&, std::string_view label, platform::WindowEvent&)> on_window_event;
  std::function<void(platform::App&, const PageLoad&)> on_page_load;
  // Extra commands; "report", "echo" and "fail" are built in.
  std::map<std::string, CommandFn, std::less<>> commands;
  // The run ends (exit 0) once this many reports have come.
  std::size_t reports_to_end = 1;

  std::vector<RecordedCall> calls;
  std::vector<std::string> reports;
  std::vector<PageLoad> page_loads;
  std::vector<WindowEventSeen> window_events;
  bool timed_out = false;
  std::thread::id ui_thread;

  std::filesystem::path home;  // HOME; XDG folders inside it
  std::filesystem::path working_folder;

 protected:
  // By default a thread of its own that, when the time is up, asks every
  // window the run knows of to call the "watchdog" command (the bridge brings
  // it to the UI thread), and ends the process if none does.
  Watchdog watchdog;

 private:
  void stop_watchdog();

  std::map<std::string, platform::Asset, std::less<>> assets_;
  std::mutex watchdog_mutex_;
  std::condition_variable watchdog_wake_;
  bool run_over_ = false;
  std::thread watchdog_thread_;
};

// The caller's parts in one text, for comparing whole.
std::string describe(const platform::Caller& caller);
std::vector<std::string> command_names(const std::vector<RecordedCall>& calls);

}  // namespace pelikent::testing
