// One run of the real GTK backend inside a test: a manifest with pages of
// the test's own, a command handler that records every call, and a
// watchdog. Each test is its own process (ctest runs them one by one), so
// each run has a fresh GtkApplication, web context and data folders.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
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

class BackendRun {
 public:
  using CommandFn = std::function<std::optional<platform::Reply>(platform::App&, const RecordedCall&)>;

  BackendRun();
  ~BackendRun();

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

 private:
  std::map<std::string, platform::Asset, std::less<>> assets_;
};

// The caller's parts in one text, for comparing whole.
std::string describe(const platform::Caller& caller);
std::vector<std::string> command_names(const std::vector<RecordedCall>& calls);
// Runs `task` on the UI thread after `milliseconds`.
void after(int milliseconds, std::function<void()> task);
// Runs `check` on the UI thread every `milliseconds` until it returns true.
void every(int milliseconds, std::function<bool()> check);

}  // namespace pelikent::testing
