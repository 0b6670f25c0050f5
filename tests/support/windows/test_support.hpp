// What the windows layer's tests share: paths of this build's programs as
// Windows sees them, a scratch folder, starting a program, waiting for a
// record it writes.
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>

namespace pelikent::testing {

// Wine shows the build machine's root as drive Z:.
inline std::wstring windows_path(std::string_view unix_path) {
  std::wstring path = L"Z:";
  for (char c : unix_path) path += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
  return path;
}

inline std::filesystem::path utf8_path(std::string_view name) {
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(name.data()), name.size()));
}

inline std::string utf8_of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// A fresh folder under the temporary folder, removed at the end; its name
// may carry a Turkish part.
class WindowsScratch {
 public:
  explicit WindowsScratch(std::string_view name_part = "") {
    std::random_device random;
    for (;;) {
      path_ = std::filesystem::temp_directory_path() /
              utf8_path("pelikent-" + std::string(name_part) + std::to_string(random()));
      if (std::filesystem::create_directories(path_)) break;
    }
  }
  ~WindowsScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / utf8_path(name); }

 private:
  std::filesystem::path path_;
};

inline std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file's content once it exists (its writers move it in whole), or none
// after the bound: a bound on a program under Wine, not a speed figure.
inline std::optional<std::string> wait_for_file(const std::filesystem::path& path,
                                                std::chrono::milliseconds bound = std::chrono::seconds(30)) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < until) {
    if (auto text = read_file(path)) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return std::nullopt;
}

// A started program; waits for it and closes its handles at the end.
class Process {
 public:
  explicit Process(std::wstring command_line, HANDLE standard_error = nullptr) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (standard_error) {
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
      startup.hStdOutput = standard_error;
      startup.hStdError = standard_error;
    }
    started_ = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, standard_error != nullptr, 0, nullptr,
                              nullptr, &startup, &info_) != 0;
  }
  ~Process() {
    if (!started_) return;
    if (WaitForSingleObject(info_.hProcess, 30000) == WAIT_TIMEOUT) TerminateProcess(info_.hProcess, 99);
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }
  bool started() const { return started_; }
  // The exit status, or none if it is still running after the bound.
  std::optional<DWORD> wait(DWORD bound_ms = 60000) const {
    if (!started_ || WaitForSingleObject(info_.hProcess, bound_ms) != WAIT_OBJECT_0) return std::nullopt;
    DWORD status = 0;
    GetExitCodeProcess(info_.hProcess, &status);
    return status;
  }

 private:
  PROCESS_INFORMATION info_{};
  bool started_ = false;
};

inline std::wstring quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

}  // namespace pelikent::testing
