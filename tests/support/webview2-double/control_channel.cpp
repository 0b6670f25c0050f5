// The engine double's control channel in a whole program (the protocol is
// in control_protocol.hpp). Linked into a test build of pelikent.exe beside
// the double: from the start every navigation waits until the test
// finishes it, and the test raises the engine's events and reads back what
// the glue did, all from the program's own message loop.
#include <charconv>
#include <deque>
#include <optional>
#include <string>

#include "control_protocol.hpp"
#include "message_window.hpp"
#include "text.hpp"
#include "webview2_double.hpp"

namespace pelikent::webview2_double {
namespace {

using windows::utf8;
using windows::wide;

constexpr UINT run_request = WM_APP + 41;

struct Request {
  ULONG_PTR id = 0;
  HWND answer_to = nullptr;
  std::vector<std::string> fields;
};

std::string number(long long value) { return std::to_string(value); }

std::optional<std::size_t> index_of(const std::string& text) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

void add_all(control::Entries& entries, const char* key, const std::vector<std::wstring>& texts, std::size_t from = 0) {
  for (std::size_t i = from; i < texts.size(); ++i) entries.emplace_back(key, utf8(texts[i]));
}

control::Entries describe(const DoubleWebView& view) {
  control::Entries entries{
      {"title", view.title()},
      {"window", number(static_cast<long long>(reinterpret_cast<LONG_PTR>(view.parent())))},
      {"source", utf8(view.source)},
      {"user_agent", view.user_agent ? utf8(*view.user_agent) : std::string()},
      {"has_user_agent", view.user_agent ? "1" : "0"},
      {"print_dialogs", number(view.print_dialogs)},
      {"frames", number(static_cast<long long>(view.frames.size()))},
  };
  add_all(entries, "navigation", view.navigations);
  add_all(entries, "held", view.held_navigations);
  for (const ScriptRegistration& script : view.scripts) entries.emplace_back("script", script.text);
  for (std::size_t completed : view.scripts_completed_at_navigate)
    entries.emplace_back("scripts_completed_at_navigate", number(static_cast<long long>(completed)));
  add_all(entries, "posted", view.posted_to_page);
  return entries;
}

// What the page has been posted so far, where a "post" or "frame-post"
// request sent its message; none for other requests.
const std::vector<std::wstring>* replies_to(const std::vector<std::string>& request) {
  const auto field = [&](std::size_t i) { return i < request.size() ? request[i] : std::string(); };
  if (field(0) != "post" && field(0) != "frame-post") return nullptr;
  Engine& engine = Engine::current();
  const std::optional<std::size_t> index = index_of(field(1));
  if (!index || *index >= engine.views.size()) return nullptr;
  DoubleWebView& view = *engine.views[*index].get();
  if (field(0) == "post") return &view.posted_to_page;
  const std::optional<std::size_t> frame = index_of(field(2));
  if (!frame || *frame >= view.frames.size()) return nullptr;
  return &view.frames[*frame]->posted_to_page();
}

// The downloads the engine has started, held as the engine holds them.
std::vector<windows::ComPtr<DoubleDownload>> downloads;

control::Entries answer(const std::vector<std::string>& request) {
  const auto field = [&](std::size_t i) { return i < request.size() ? request[i] : std::string(); };
  const std::string verb = field(0);
  Engine& engine = Engine::current();
  if (verb == "views") return {{"count", number(static_cast<long long>(engine.views.size()))}};
  const std::optional<std::size_t> index = index_of(field(1));
  if (!index || *index >= engine.views.size()) return {{"error", "no view " + field(1)}};
  DoubleWebView& view = *engine.views[*index].get();
  if (verb == "view") return describe(view);
  if (verb == "finish") return {{"finished", number(static_cast<long long>(view.finish_held_navigations()))}};
  if (verb == "post") {
    view.post_from_page(wide(field(3)));
    return {};
  }
  if (verb == "frame") {
    view.create_frame(wide(field(2)));
    return {{"frame", number(static_cast<long long>(view.frames.size() - 1))}};
  }
  if (verb == "frame-post") {
    const std::optional<std::size_t> frame = index_of(field(2));
    if (!frame || *frame >= view.frames.size()) return {{"error", "no frame " + field(2)}};
    view.frames[*frame]->post_from_page(wide(field(3)));
    return {};
  }
  if (verb == "download") {
    // The engine starts a download of the address, its own choice of path
    // the body; it stays in progress.
    DownloadStart start = view.start_download(wide(field(2)), wide(field(3)));
    if (start.operation) downloads.push_back(start.operation);
    return {{"handled", start.handled ? "1" : "0"},
            {"cancelled", start.cancelled ? "1" : "0"},
            {"path", utf8(start.result_file_path)}};
  }
  if (verb == "resource") {
    const ResourceAnswer got = view.request_resource(wide(field(2)));
    return {{"answered", got.answered ? "1" : "0"},
            {"status", number(got.status)},
            {"headers", utf8(got.headers)},
            {"body", got.body}};
  }
  return {{"error", "unknown verb " + verb}};
}

class ControlChannel {
 public:
  ControlChannel() {
    window_ = pelikent::testing::make_message_window(control::window_class, &ControlChannel::procedure, this);
    Engine::current().hold_navigations = true;
  }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<ControlChannel*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(window, message, w, l);
    if (message == WM_COPYDATA) {
      // Taken now and run from the loop, where the engine raises its events
      // (not inside another process's SendMessage).
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(l);
      const std::string text(static_cast<const char*>(data->lpData), data->cbData);
      self->requests_.push_back(Request{data->dwData, reinterpret_cast<HWND>(w), control::split_fields(text)});
      PostMessageW(window, run_request, 0, 0);
      return TRUE;
    }
    if (message == run_request) {
      if (self->waiting_) {
        // A page's call is answered from the loop once the engine's handler
        // has returned: the request's answer waits until the reply is there.
        Waiting& waiting = *self->waiting_;
        const std::vector<std::wstring>* replies = replies_to(waiting.request.fields);
        const bool replied = replies != nullptr && replies->size() > waiting.replies_before;
        if (!replied && GetTickCount64() < waiting.until) {
          PostMessageW(window, run_request, 0, 0);
          return 0;
        }
        control::Entries entries = std::move(waiting.entries);
        if (replies != nullptr) add_all(entries, "posted", *replies, waiting.replies_before);
        send(window, waiting.request, entries);
        self->waiting_.reset();
        if (!self->requests_.empty()) PostMessageW(window, run_request, 0, 0);
        return 0;
      }
      if (self->requests_.empty()) return 0;
      Request request = std::move(self->requests_.front());
      self->requests_.pop_front();
      const std::vector<std::wstring>* replies = replies_to(request.fields);
      const std::size_t replies_before = replies != nullptr ? replies->size() : 0;
      control::Entries entries = answer(request.fields);
      if (replies_to(request.fields) != nullptr) {
        self->waiting_ = Waiting{std::move(request), std::move(entries), replies_before, GetTickCount64() + 10000};
        PostMessageW(window, run_request, 0, 0);
        return 0;
      }
      send(window, request, entries);
      return 0;
    }
    return DefWindowProcW(window, message, w, l);
  }

  static void send(HWND window, const Request& request, const control::Entries& entries) {
    const std::string text = control::entries_text(entries);
    COPYDATASTRUCT reply{request.id, static_cast<DWORD>(text.size()), const_cast<char*>(text.data())};
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(request.answer_to, WM_COPYDATA, reinterpret_cast<WPARAM>(window),
                        reinterpret_cast<LPARAM>(&reply), SMTO_NORMAL, 30000, &ignored);
  }

  struct Waiting {
    Request request;
    control::Entries entries;
    std::size_t replies_before = 0;
    ULONGLONG until = 0;
  };

  HWND window_ = nullptr;
  std::deque<Request> requests_;
  std::optional<Waiting> waiting_;
};

// Made before main(), on the thread that becomes the UI thread.
ControlChannel channel;

}  // namespace
}  // namespace pelikent::webview2_double
