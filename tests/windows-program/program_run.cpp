#include "program_run.hpp"

#include <charconv>
#include <cstdio>

namespace pelikent::program_tests {

ProgramRun::ProgramRun(std::string_view program) : downloads_(scratch_ / "Program İndirilenler") {
  start(testing::quoted(testing::windows_path(program)));
}

ProgramRun::ProgramRun(Installed program) : downloads_(scratch_ / "Program İndirilenler") {
  start(testing::quoted(program.path.wstring()));
}

void ProgramRun::start(std::wstring command) {
  std::filesystem::create_directory(downloads_);
  downloads_here_.emplace(downloads_);
  taskbar_.emplace(taskbar_calls_);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  launched_ = Clock::now();
  // Wine's loader now and then fails a process before its first line runs
  // (its address space could not be reserved; CreateProcessW then fails):
  // said, and tried again, a few times. A program of ours that fails to
  // start fails after it has been created, below.
  for (int attempt = 1; attempt <= start_attempts && !created(command, startup); ++attempt)
    std::printf("windows.program_tests: Wine did not create the process (attempt %d, error %lu)\n", attempt,
                static_cast<unsigned long>(GetLastError()));
  if (process_.hProcess == nullptr) return;
  started_ = engine_.find(process_.dwProcessId);
  if (!started_) {
    DWORD status = STILL_ACTIVE;
    GetExitCodeProcess(process_.hProcess, &status);
    if (status == STILL_ACTIVE)
      std::printf("windows.program_tests: the program runs but shows no control channel\n");
    else
      std::printf("windows.program_tests: the program ended with status %lu before its control channel showed\n",
                  static_cast<unsigned long>(status));
  }
  std::fflush(stdout);
}

bool ProgramRun::created(std::wstring& command, STARTUPINFOW& startup) {
  return CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_) !=
         0;
}

ProgramRun::~ProgramRun() {
  if (process_.hProcess == nullptr) return;
  if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 99);
  CloseHandle(process_.hThread);
  CloseHandle(process_.hProcess);
}

bool ProgramRun::answers() {
  if (WaitForSingleObject(process_.hProcess, 0) != WAIT_TIMEOUT) return true;  // ended: no hang
  return first(engine_.ask({"views"}), "error").empty();
}

std::optional<View> ProgramRun::view_loading(std::size_t index) {
  std::optional<View> found;
  wait_until([&] {
    found = view(index);
    return found && !found->held.empty();
  });
  return found;
}

std::size_t ProgramRun::finish(std::size_t index) {
  const std::string finished = first(engine_.ask({"finish", std::to_string(index)}), "finished");
  std::size_t count = 0;
  std::from_chars(finished.data(), finished.data() + finished.size(), count);
  return count;
}

std::vector<std::string> ProgramRun::post(std::size_t index, std::string_view message) {
  return all(engine_.ask({"post", std::to_string(index), "-", message}), "posted");
}

std::optional<testing::TaskbarCall> ProgramRun::taskbar_call(ULONG_PTR command, std::size_t from) const {
  for (std::size_t i = from; i < taskbar_calls_.size(); ++i)
    if (taskbar_calls_[i].command == command) return taskbar_calls_[i];
  return std::nullopt;
}

bool ProgramRun::tray_sends(UINT event) {
  const std::optional<testing::TaskbarCall> added = taskbar_call(NIM_ADD);
  if (!added) return false;
  HWND icon_window = reinterpret_cast<HWND>(static_cast<LONG_PTR>(added->record.window));
  return PostMessageW(icon_window, added->record.callback_message, MAKEWPARAM(100, 200),
                      MAKELPARAM(event, added->record.id)) != 0;
}

std::optional<DWORD> ProgramRun::exit_status(Clock::duration within) {
  if (!wait_until([&] { return WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0; }, within))
    return std::nullopt;
  DWORD status = 0;
  GetExitCodeProcess(process_.hProcess, &status);
  return status;
}

}  // namespace pelikent::program_tests
