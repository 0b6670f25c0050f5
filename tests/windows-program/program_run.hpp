// One run of the test build of pelikent.exe on the engine double: started
// with the Downloads folder pointed at a folder of the run's own and a
// stand-in taskbar on this thread, driven through the double's control
// channel, ended (if it has not ended itself) when the run goes.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desk.hpp"
#include "downloads_redirect.hpp"
#include "engine_control.hpp"
#include "stand_in_taskbar.hpp"
#include "test_support.hpp"

namespace pelikent::program_tests {

class ProgramRun {
 public:
  // Starts `program` (a path of the build machine).
  explicit ProgramRun(std::string_view program);
  // Starts a program where Windows has it (an installed one).
  struct Installed {
    std::filesystem::path path;
  };
  explicit ProgramRun(Installed program);
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  // Started, and its control channel found.
  bool started() const { return started_; }
  DWORD process_id() const { return process_.dwProcessId; }
  // Taken before the process existed: the program's start instant is later.
  Clock::time_point launched() const { return launched_; }
  const std::filesystem::path& downloads() const { return downloads_; }
  EngineControl& engine() { return engine_; }

  // Whether a program that still runs still handles its messages.
  bool answers();

  std::optional<View> view(std::size_t index) { return engine_.view(index); }
  // The view once the program has made it and asked it to load its page.
  std::optional<View> view_loading(std::size_t index);
  // The view's held page loads finished; how many there were.
  std::size_t finish(std::size_t index);
  // The view's top document posts `message`; what the page got back while
  // it was handled.
  std::vector<std::string> post(std::size_t index, std::string_view message);

  // Every Shell_NotifyIconW call of the program, in order.
  const std::vector<testing::TaskbarCall>& taskbar_calls() const { return taskbar_calls_; }
  std::optional<testing::TaskbarCall> taskbar_call(ULONG_PTR command, std::size_t from = 0) const;
  // The tray icon's messages, as the notification area sends them under
  // version 4: the event and the icon's id in lParam, the place in wParam.
  bool tray_sends(UINT event);

  // The exit status once the process has ended, or none after `within`.
  std::optional<DWORD> exit_status(Clock::duration within = bound);

 private:
  static constexpr int start_attempts = 3;
  void start(std::wstring command);
  bool created(std::wstring& command, STARTUPINFOW& startup);

  testing::WindowsScratch scratch_{"program-"};
  std::filesystem::path downloads_;
  std::optional<testing::DownloadsRedirect> downloads_here_;
  std::vector<testing::TaskbarCall> taskbar_calls_;
  std::optional<testing::StandInTaskbar> taskbar_;
  EngineControl engine_;
  PROCESS_INFORMATION process_{};
  bool started_ = false;
  Clock::time_point launched_;
};

}  // namespace pelikent::program_tests
