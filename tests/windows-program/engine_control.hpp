// The engine double's control channel seen from the test's side
// (tests/support/webview2-double/control_protocol.hpp): requests sent to the
// program's control window, answers received by a window of this thread.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control_protocol.hpp"

namespace pelikent::program_tests {

namespace control = webview2_double::control;

// The first value of `key`, or the empty text; every value of it.
std::string first(const control::Entries& entries, std::string_view key);
std::vector<std::string> all(const control::Entries& entries, std::string_view key);

// A web view as the double saw the glue handle it.
struct View {
  std::string title;
  HWND window = nullptr;
  std::string source;
  std::optional<std::string> user_agent;
  std::vector<std::string> navigations, held, scripts, posted;
  std::vector<std::size_t> scripts_completed_at_navigate;
  int print_dialogs = 0;
  int frames = 0;
};

class EngineControl {
 public:
  EngineControl();
  ~EngineControl();
  EngineControl(const EngineControl&) = delete;
  EngineControl& operator=(const EngineControl&) = delete;

  // The control window of the program's process, once it has one.
  bool find(DWORD process);
  // The answer, or [error] when the program does not take the request or
  // does not answer it.
  control::Entries ask(std::initializer_list<std::string_view> request);
  // The view at `index` (creation order), or none.
  std::optional<View> view(std::size_t index);

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l);

  HWND answers_window_ = nullptr;
  HWND control_ = nullptr;
  ULONG_PTR last_id_ = 0;
  std::map<ULONG_PTR, std::string> answers_;
};

}  // namespace pelikent::program_tests
