#include "engine_control.hpp"

#include <charconv>

#include "desk.hpp"
#include "message_window.hpp"

namespace pelikent::program_tests {
namespace {

template <class Number>
Number number(const std::string& text) {
  Number value{};
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

std::string first(const control::Entries& entries, std::string_view key) {
  for (const auto& [k, v] : entries)
    if (k == key) return v;
  return {};
}

std::vector<std::string> all(const control::Entries& entries, std::string_view key) {
  std::vector<std::string> values;
  for (const auto& [k, v] : entries)
    if (k == key) values.push_back(v);
  return values;
}

EngineControl::EngineControl()
    : answers_window_(testing::make_message_window(L"PelikentProgramTestAnswers", &EngineControl::procedure, this)) {}

EngineControl::~EngineControl() { DestroyWindow(answers_window_); }

bool EngineControl::find(DWORD process) {
  return wait_until(
      [&] {
        for (HWND at = nullptr; (at = FindWindowExW(HWND_MESSAGE, at, control::window_class, nullptr)) != nullptr;) {
          DWORD owner = 0;
          GetWindowThreadProcessId(at, &owner);
          if (owner == process) {
            control_ = at;
            return true;
          }
        }
        return false;
      },
      std::chrono::seconds(60));
}

control::Entries EngineControl::ask(std::initializer_list<std::string_view> request) {
  const std::string text = control::fields(request);
  const ULONG_PTR id = ++last_id_;
  COPYDATASTRUCT data{id, static_cast<DWORD>(text.size()), const_cast<char*>(text.data())};
  DWORD_PTR ignored = 0;
  if (!SendMessageTimeoutW(control_, WM_COPYDATA, reinterpret_cast<WPARAM>(answers_window_),
                           reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 30000, &ignored))
    return {{"error", "the program does not take the request"}};
  if (!wait_until([&] { return answers_.contains(id); })) return {{"error", "no answer from the program"}};
  control::Entries got = control::entries_of(answers_[id]);
  answers_.erase(id);
  return got;
}

std::optional<View> EngineControl::view(std::size_t index) {
  const control::Entries got = ask({"view", std::to_string(index)});
  if (!first(got, "error").empty()) return std::nullopt;
  View v;
  v.title = first(got, "title");
  v.window = reinterpret_cast<HWND>(static_cast<LONG_PTR>(number<long long>(first(got, "window"))));
  v.source = first(got, "source");
  if (first(got, "has_user_agent") == "1") v.user_agent = first(got, "user_agent");
  v.navigations = all(got, "navigation");
  v.held = all(got, "held");
  v.scripts = all(got, "script");
  v.posted = all(got, "posted");
  for (const std::string& n : all(got, "scripts_completed_at_navigate"))
    v.scripts_completed_at_navigate.push_back(number<std::size_t>(n));
  v.print_dialogs = number<int>(first(got, "print_dialogs"));
  v.frames = number<int>(first(got, "frames"));
  return v;
}

LRESULT CALLBACK EngineControl::procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  auto* self = reinterpret_cast<EngineControl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self != nullptr && message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(l);
    self->answers_[data->dwData] = std::string(static_cast<const char*>(data->lpData), data->cbData);
    return TRUE;
  }
  return DefWindowProcW(window, message, w, l);
}

}  // namespace pelikent::program_tests
