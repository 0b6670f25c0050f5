#include "webview2_double.hpp"

#include <cstring>
#include <deque>
#include <fstream>
#include <optional>
#include <string_view>

#include "engine_entry.hpp"
#include "text.hpp"

namespace pelikent::webview2_double {
namespace {

using windows::ComPtr;
using windows::engine_copy;

HRESULT give_text(const std::wstring& text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = engine_copy(text);
  return S_OK;
}

// JSON.stringify of a string (ECMAScript's QuoteJSONString): the quotation
// mark, the backslash and U+0000 to U+001F escaped, lone surrogates as \u
// escapes, everything else as it is.
std::wstring json_of_string(std::wstring_view text) {
  static constexpr wchar_t hex[] = L"0123456789abcdef";
  std::wstring json;
  json.reserve(text.size() + 2);
  json += L'"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF;
    const bool low = c >= 0xDC00 && c <= 0xDFFF;
    const bool paired = high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
    const bool lone_low = low && !(i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF);
    switch (c) {
      case L'"': json += L"\\\""; continue;
      case L'\\': json += L"\\\\"; continue;
      case L'\b': json += L"\\b"; continue;
      case L'\f': json += L"\\f"; continue;
      case L'\n': json += L"\\n"; continue;
      case L'\r': json += L"\\r"; continue;
      case L'\t': json += L"\\t"; continue;
      default: break;
    }
    if (c < 0x20 || (high && !paired) || lone_low) {
      json += L"\\u";
      for (int shift = 12; shift >= 0; shift -= 4) json += hex[(c >> shift) & 0xF];
      continue;
    }
    json += c;
  }
  json += L'"';
  return json;
}

// The string a JSON text stands for, if it is one string.
std::optional<std::wstring> string_of_json(std::wstring_view json) {
  if (json.size() < 2 || json.front() != L'"' || json.back() != L'"') return std::nullopt;
  std::wstring text;
  text.reserve(json.size() - 2);
  for (std::size_t i = 1; i + 1 < json.size(); ++i) {
    wchar_t c = json[i];
    if (c == L'"') return std::nullopt;
    if (c != L'\\') {
      text += c;
      continue;
    }
    if (++i + 1 >= json.size()) return std::nullopt;
    switch (json[i]) {
      case L'"': c = L'"'; break;
      case L'\\': c = L'\\'; break;
      case L'/': c = L'/'; break;
      case L'b': c = L'\b'; break;
      case L'f': c = L'\f'; break;
      case L'n': c = L'\n'; break;
      case L'r': c = L'\r'; break;
      case L't': c = L'\t'; break;
      case L'u': {
        if (i + 5 >= json.size()) return std::nullopt;
        unsigned value = 0;
        for (std::size_t k = 1; k <= 4; ++k) {
          const wchar_t h = json[i + k];
          value = value * 16 + (h >= L'0' && h <= L'9' ? h - L'0' : h >= L'a' && h <= L'f' ? h - L'a' + 10
                                : h >= L'A' && h <= L'F' ? h - L'A' + 10 : 99);
          if (value > 0xFFFF) return std::nullopt;
        }
        c = static_cast<wchar_t>(value);
        i += 4;
        break;
      }
      default:
        return std::nullopt;
    }
    text += c;
  }
  return text;
}

template <class T>
ComPtr<T> own(T* made) {
  return ComPtr<T>::adopt(made);
}

template <class Handler>
HRESULT keep(ComPtr<Handler>& slot, Handler* handler, EventRegistrationToken* token) {
  slot = ComPtr<Handler>(handler);
  if (token != nullptr) token->value = reinterpret_cast<std::int64_t>(handler);
  return S_OK;
}

// --- the engine's own clock: a message window of the UI thread ---------------

class Queue {
 public:
  Queue() {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = &Queue::procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"PelikentEngineDouble";
    RegisterClassExW(&type);
    window_ = CreateWindowExW(0, type.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, type.hInstance, nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~Queue() { DestroyWindow(window_); }
  // What a finished test left queued refers to objects that are gone.
  void clear() { tasks_.clear(); }
  void post(std::function<void()> task) {
    tasks_.push_back(std::move(task));
    PostMessageW(window_, WM_APP + 7, 0, 0);
  }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message != WM_APP + 7) return DefWindowProcW(window, message, w, l);
    auto* self = reinterpret_cast<Queue*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr || self->tasks_.empty()) return 0;
    auto task = std::move(self->tasks_.front());
    self->tasks_.pop_front();
    task();
    return 0;
  }
  HWND window_ = nullptr;
  std::deque<std::function<void()>> tasks_;
};

std::unique_ptr<Engine>& engine_slot() {
  static std::unique_ptr<Engine> engine;
  return engine;
}

Queue& queue() {
  static Queue instance;
  return instance;
}

// --- event args ------------------------------------------------------------------

class NavigationStartingArgs final : public Stub_ICoreWebView2NavigationStartingEventArgs {
 public:
  NavigationStartingArgs(std::wstring uri, UINT64 id) : uri_(std::move(uri)), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give_text(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    *id = id_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    *value = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
    *cancel = cancel_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancel_ = cancel;
    return S_OK;
  }
  bool cancelled() const { return cancel_ != FALSE; }

 private:
  std::wstring uri_;
  UINT64 id_;
  BOOL cancel_ = FALSE;
};

class ContentLoadingArgs final : public Stub_ICoreWebView2ContentLoadingEventArgs {
 public:
  explicit ContentLoadingArgs(UINT64 id) : id_(id) {}
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    *id = id_;
    return S_OK;
  }

 private:
  UINT64 id_;
};

class NavigationCompletedArgs final : public Stub_ICoreWebView2NavigationCompletedEventArgs {
 public:
  NavigationCompletedArgs(UINT64 id, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status)
      : id_(id), success_(success), status_(status) {}
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    *id = id_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override {
    *success = success_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override {
    *status = status_;
    return S_OK;
  }

 private:
  UINT64 id_;
  bool success_;
  COREWEBVIEW2_WEB_ERROR_STATUS status_;
};

class NewWindowRequestedArgs final : public Stub_ICoreWebView2NewWindowRequestedEventArgs {
 public:
  explicit NewWindowRequestedArgs(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give_text(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    *value = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
    *handled = handled_;
    return S_OK;
  }
  bool handled() const { return handled_ != FALSE; }

 private:
  std::wstring uri_;
  BOOL handled_ = FALSE;
};

// A web message as the engine carries it. window.chrome.webview.postMessage
// "converts" the page's value "to JSON" and the host reads that JSON
// (get_WebMessageAsJson), or, when the page posted a string, the string
// itself (TryGetWebMessageAsString: "If the message posted from the WebView
// content to the host is a string type, this method returns the value of
// that string"; for {'a': 'b'} or 1.2 it fails, E_INVALIDARG); each read is
// a fresh UTF-16 copy the host frees with CoTaskMemFree (API conventions).
// Documented in ICoreWebView2WebMessageReceivedEventArgs and the
// postMessage page of the WebView2 script reference.
class WebMessageArgs final : public Stub_ICoreWebView2WebMessageReceivedEventArgs {
 public:
  WebMessageArgs(std::wstring source, std::wstring json) : source_(std::move(source)), json_(std::move(json)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override { return give_text(source_, source); }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
    if (text == nullptr) return E_POINTER;
    *text = nullptr;
    std::optional<std::wstring> string = string_of_json(json_);
    if (!string) return E_INVALIDARG;
    *text = engine_copy(*string);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override { return give_text(json_, json); }

 private:
  std::wstring source_;
  std::wstring json_;
};

class ResourceRequest final : public Stub_ICoreWebView2WebResourceRequest {
 public:
  explicit ResourceRequest(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give_text(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override { return give_text(L"GET", method); }

 private:
  std::wstring uri_;
};

class ResourceResponse final : public Stub_ICoreWebView2WebResourceResponse {
 public:
  ResourceAnswer answer;
};

class ResourceRequestedArgs final : public Stub_ICoreWebView2WebResourceRequestedEventArgs {
 public:
  explicit ResourceRequestedArgs(std::wstring uri) : request_(own(new ResourceRequest(std::move(uri)))) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    request_->AddRef();
    *request = request_.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    response_ = ComPtr<ICoreWebView2WebResourceResponse>(response);
    return S_OK;
  }
  ResourceAnswer answer() const {
    // Only responses made by this double's environment can be read back.
    if (!response_) return {};
    return static_cast<ResourceResponse*>(response_.get())->answer;
  }
  HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override {
    *context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
    return S_OK;
  }

 private:
  ComPtr<ResourceRequest> request_;
  ComPtr<ICoreWebView2WebResourceResponse> response_;
};

class FrameCreatedArgs final : public Stub_ICoreWebView2FrameCreatedEventArgs {
 public:
  explicit FrameCreatedArgs(DoubleFrame* frame) : frame_(frame) {}
  HRESULT STDMETHODCALLTYPE get_Frame(ICoreWebView2Frame** frame) override {
    frame_->AddRef();
    *frame = frame_;
    return S_OK;
  }

 private:
  DoubleFrame* frame_;
};

class DownloadStartingArgs final : public Stub_ICoreWebView2DownloadStartingEventArgs {
 public:
  DownloadStartingArgs(DoubleDownload* operation, std::wstring path) : operation_(operation), path_(std::move(path)) {}
  HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** operation) override {
    operation_->AddRef();
    *operation = operation_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override { return give_text(path_, path); }
  HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) override {
    path_ = path;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
    *handled = handled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancel_ = cancel;
    return S_OK;
  }
  const std::wstring& path() const { return path_; }
  bool handled() const { return handled_ != FALSE; }

 private:
  DoubleDownload* operation_;
  std::wstring path_;
  BOOL handled_ = FALSE;
  BOOL cancel_ = FALSE;
};

class ProcessFailedArgs final : public Stub_ICoreWebView2ProcessFailedEventArgs {
 public:
  explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    *kind = kind_;
    return S_OK;
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

class AuthenticationArgs final : public Stub_ICoreWebView2BasicAuthenticationRequestedEventArgs {
 public:
  explicit AuthenticationArgs(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give_text(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
    *cancel = cancel_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancel_ = cancel;
    return S_OK;
  }
  bool cancelled() const { return cancel_ != FALSE; }

 private:
  std::wstring uri_;
  BOOL cancel_ = FALSE;
};

// --- settings, controller, environment -------------------------------------------

class Settings final : public Stub_ICoreWebView2Settings2 {
 public:
  explicit Settings(DoubleWebView& view) : view_(view) {}
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR agent) override {
    view_.user_agent = agent;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* agent) override {
    return give_text(view_.user_agent.value_or(L"Mozilla/5.0 (engine double)"), agent);
  }
  HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL enabled) override {
    web_messages_ = enabled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* enabled) override {
    *enabled = web_messages_;
    return S_OK;
  }

 private:
  DoubleWebView& view_;
  BOOL web_messages_ = TRUE;
};

class Controller final : public Stub_ICoreWebView2Controller {
 public:
  explicit Controller(HWND parent) : view_(own(new DoubleWebView(parent))) {
    Engine::current().views.push_back(view_);
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override {
    view_->AddRef();
    *view = view_.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    bounds_ = bounds;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override {
    *bounds = bounds_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    visible_ = visible;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }

 private:
  ComPtr<DoubleWebView> view_;
  RECT bounds_{};
  BOOL visible_ = FALSE;
};

class Environment final : public Stub_ICoreWebView2Environment {
 public:
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    if (parent == nullptr || handler == nullptr) return E_INVALIDARG;
    ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> kept(handler);
    Engine::current().later([parent, kept] {
      auto controller = own(new Controller(parent));
      kept->Invoke(S_OK, controller.get());
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override {
    auto made = own(new ResourceResponse());
    made->answer.answered = true;
    made->answer.status = status;
    made->answer.headers = headers != nullptr ? headers : L"";
    (void)reason;
    if (content != nullptr) {
      char buffer[4096];
      ULONG read = 0;
      LARGE_INTEGER start{};
      content->Seek(start, STREAM_SEEK_SET, nullptr);
      while (SUCCEEDED(content->Read(buffer, sizeof buffer, &read)) && read > 0) made->answer.body.append(buffer, read);
    }
    made->AddRef();
    *response = made.get();
    return S_OK;
  }
};

HRESULT STDAPICALLTYPE create_environment(PCWSTR, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
                                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  Engine& engine = Engine::current();
  if (user_data_folder != nullptr) engine.user_data_folder = user_data_folder;
  if (options != nullptr) {
    LPWSTR version = nullptr;
    if (SUCCEEDED(options->get_TargetCompatibleBrowserVersion(&version)) && version != nullptr) {
      engine.target_compatible_browser_version = version;
      CoTaskMemFree(version);
    }
  }
  if (FAILED(engine.environment_result)) return engine.environment_result;
  ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> kept(handler);
  engine.later([kept] {
    auto environment = own(new Environment());
    kept->Invoke(S_OK, environment.get());
  });
  return S_OK;
}

}  // namespace

// --- Engine --------------------------------------------------------------------------

Engine& Engine::current() {
  if (!engine_slot()) engine_slot() = std::make_unique<Engine>();
  return *engine_slot();
}

void Engine::reset() {
  queue().clear();
  engine_slot() = std::make_unique<Engine>();
}

void Engine::later(std::function<void()> task) { queue().post(std::move(task)); }

DoubleWebView* Engine::view_titled(const std::string& title) const {
  for (const auto& view : views)
    if (view->title() == title) return view.get();
  return nullptr;
}

// --- frames ------------------------------------------------------------------------------

DoubleFrame::DoubleFrame(DoubleWebView& view, std::wstring source) : view_(view), source_(std::move(source)) {}

void DoubleFrame::post_from_page(const std::wstring& text) { post_json_from_page(json_of_string(text)); }

// A frame's messages arrive at its own ICoreWebView2Frame2::WebMessageReceived
// (SDK 1.0.1108.44), not at the view's.
void DoubleFrame::post_json_from_page(std::wstring json) {
  if (!message_handler_) return;
  auto args = own(new WebMessageArgs(source_, std::move(json)));
  message_handler_->Invoke(this, args.get());
}

// ICoreWebView2Frame2::ContentLoading: the frame's new document starts to load.
void DoubleFrame::navigate(std::wstring source) {
  source_ = std::move(source);
  if (!content_loading_handler_) return;
  auto args = own(new ContentLoadingArgs(0));
  content_loading_handler_->Invoke(this, args.get());
}

HRESULT DoubleFrame::add_ContentLoading(ICoreWebView2FrameContentLoadingEventHandler* handler,
                                        EventRegistrationToken* token) {
  return keep(content_loading_handler_, handler, token);
}

DoubleFrame* DoubleFrame::create_child(std::wstring source) {
  auto child = own(new DoubleFrame(view_, std::move(source)));
  view_.frames.push_back(child);
  if (child_handler_) {
    auto args = own(new FrameCreatedArgs(child.get()));
    child_handler_->Invoke(this, args.get());
  }
  return child.get();
}

void DoubleFrame::destroy() {
  if (destroyed_handler_) destroyed_handler_->Invoke(this, nullptr);
}

HRESULT DoubleFrame::get_Name(LPWSTR* name) { return give_text(L"", name); }

HRESULT DoubleFrame::add_Destroyed(ICoreWebView2FrameDestroyedEventHandler* handler, EventRegistrationToken* token) {
  return keep(destroyed_handler_, handler, token);
}

HRESULT DoubleFrame::add_WebMessageReceived(ICoreWebView2FrameWebMessageReceivedEventHandler* handler,
                                            EventRegistrationToken* token) {
  return keep(message_handler_, handler, token);
}

HRESULT DoubleFrame::PostWebMessageAsJson(LPCWSTR json) {
  posted_.emplace_back(json);
  Engine::current().log.push_back("PostWebMessageAsJson frame of " + view_.label_for_log());
  return S_OK;
}

HRESULT DoubleFrame::add_FrameCreated(ICoreWebView2FrameChildFrameCreatedEventHandler* handler,
                                      EventRegistrationToken* token) {
  return keep(child_handler_, handler, token);
}

// --- downloads -------------------------------------------------------------------------

void DoubleDownload::finish(COREWEBVIEW2_DOWNLOAD_STATE state, const std::string& content) {
  state_ = state;
  if (state == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED) {
    std::ofstream file(std::filesystem::path(result_file_path), std::ios::binary | std::ios::trunc);
    file << content;
  }
  // Held while it runs, as the engine does: the handler may remove itself.
  if (auto handler = state_handler_) handler->Invoke(this, nullptr);
}

HRESULT DoubleDownload::get_Uri(LPWSTR* uri) { return give_text(uri_, uri); }

HRESULT DoubleDownload::get_State(COREWEBVIEW2_DOWNLOAD_STATE* state) {
  *state = state_;
  return S_OK;
}

HRESULT DoubleDownload::get_ResultFilePath(LPWSTR* path) { return give_text(result_file_path, path); }

HRESULT DoubleDownload::add_StateChanged(ICoreWebView2StateChangedEventHandler* handler, EventRegistrationToken* token) {
  return keep(state_handler_, handler, token);
}

HRESULT DoubleDownload::remove_StateChanged(EventRegistrationToken) {
  state_handler_.reset();
  return S_OK;
}

// --- the web view --------------------------------------------------------------------------

DoubleWebView::DoubleWebView(HWND parent) : parent_(parent) {
  wchar_t text[256] = {};
  GetWindowTextW(parent, text, 256);
  title_ = windows::utf8(text);
}

bool DoubleWebView::navigate_from_page(const std::wstring& uri) {
  const UINT64 id = next_navigation_++;
  auto starting = own(new NavigationStartingArgs(uri, id));
  if (navigation_starting_) navigation_starting_->Invoke(this, starting.get());
  if (starting->cancelled()) {
    // The engine reports the cancelled navigation as one that did not succeed.
    auto completed = own(new NavigationCompletedArgs(id, false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED));
    if (navigation_completed_) navigation_completed_->Invoke(this, completed.get());
    return false;
  }
  source = uri;
  auto loading = own(new ContentLoadingArgs(id));
  if (content_loading_) content_loading_->Invoke(this, loading.get());
  auto completed = own(new NavigationCompletedArgs(id, true, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN));
  if (navigation_completed_) navigation_completed_->Invoke(this, completed.get());
  return true;
}

void DoubleWebView::fail_navigation(const std::wstring& uri) {
  const UINT64 id = next_navigation_++;
  auto starting = own(new NavigationStartingArgs(uri, id));
  if (navigation_starting_) navigation_starting_->Invoke(this, starting.get());
  if (starting->cancelled()) return;
  auto completed =
      own(new NavigationCompletedArgs(id, false, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT));
  if (navigation_completed_) navigation_completed_->Invoke(this, completed.get());
}

bool DoubleWebView::request_new_window(const std::wstring& uri) {
  auto args = own(new NewWindowRequestedArgs(uri));
  if (new_window_) new_window_->Invoke(this, args.get());
  return args->handled();
}

void DoubleWebView::post_from_page(const std::wstring& text) { post_json_from_page(json_of_string(text)); }

void DoubleWebView::post_json_from_page(std::wstring json) {
  auto args = own(new WebMessageArgs(source, std::move(json)));
  if (web_message_) web_message_->Invoke(this, args.get());
}

DoubleFrame* DoubleWebView::create_frame(std::wstring frame_source) {
  auto frame = own(new DoubleFrame(*this, std::move(frame_source)));
  frames.push_back(frame);
  frame_created(frame.get());
  return frame.get();
}

void DoubleWebView::frame_created(DoubleFrame* frame) {
  if (!frame_created_) return;
  auto args = own(new FrameCreatedArgs(frame));
  frame_created_->Invoke(this, args.get());
}

ResourceAnswer DoubleWebView::request_resource(const std::wstring& uri) {
  auto args = own(new ResourceRequestedArgs(uri));
  if (resource_requested_) resource_requested_->Invoke(this, args.get());
  return args->answer();
}

DownloadStart DoubleWebView::start_download(const std::wstring& uri, const std::wstring& proposed_path) {
  auto operation = own(new DoubleDownload(uri));
  auto args = own(new DownloadStartingArgs(operation.get(), proposed_path));
  if (download_starting_) download_starting_->Invoke(this, args.get());
  operation->result_file_path = args->path();
  return DownloadStart{.handled = args->handled(), .result_file_path = args->path(), .operation = operation};
}

void DoubleWebView::fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  auto args = own(new ProcessFailedArgs(kind));
  if (process_failed_) process_failed_->Invoke(this, args.get());
}

void DoubleWebView::close_from_page() {
  if (window_close_) window_close_->Invoke(this, nullptr);
}

bool DoubleWebView::has_handler(const char* event) const {
  const std::string name(event);
  if (name == "NavigationStarting") return static_cast<bool>(navigation_starting_);
  if (name == "NewWindowRequested") return static_cast<bool>(new_window_);
  if (name == "WebMessageReceived") return static_cast<bool>(web_message_);
  if (name == "DownloadStarting") return static_cast<bool>(download_starting_);
  if (name == "FrameCreated") return static_cast<bool>(frame_created_);
  if (name == "WebResourceRequested") return static_cast<bool>(resource_requested_);
  return false;
}

HRESULT DoubleWebView::get_Settings(ICoreWebView2Settings** settings) {
  if (!settings_) settings_ = ComPtr<ICoreWebView2Settings>::adopt(new Settings(*this));
  settings_->AddRef();
  *settings = settings_.get();
  return S_OK;
}

HRESULT DoubleWebView::get_Source(LPWSTR* uri) { return give_text(source, uri); }

HRESULT DoubleWebView::Navigate(LPCWSTR uri) {
  navigations.emplace_back(uri);
  std::size_t completed = 0;
  for (const ScriptRegistration& script : scripts) completed += script.completed ? 1 : 0;
  scripts_completed_at_navigate.push_back(completed);
  Engine::current().log.push_back("Navigate " + label_for_log());
  ComPtr<DoubleWebView> self(this);
  const std::wstring target(uri);
  Engine::current().later([self, target] { self->navigate_from_page(target); });
  return S_OK;
}

HRESULT DoubleWebView::add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                              EventRegistrationToken* token) {
  return keep(navigation_starting_, handler, token);
}

HRESULT DoubleWebView::add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                          EventRegistrationToken* token) {
  return keep(content_loading_, handler, token);
}

HRESULT DoubleWebView::add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                               EventRegistrationToken* token) {
  return keep(navigation_completed_, handler, token);
}

HRESULT DoubleWebView::add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                              EventRegistrationToken* token) {
  return keep(new_window_, handler, token);
}

HRESULT DoubleWebView::add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                              EventRegistrationToken* token) {
  return keep(web_message_, handler, token);
}

HRESULT DoubleWebView::add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* handler,
                                                EventRegistrationToken* token) {
  return keep(window_close_, handler, token);
}

bool DoubleWebView::challenge(const std::wstring& uri) {
  auto args = own(new AuthenticationArgs(uri));
  if (authentication_) authentication_->Invoke(this, args.get());
  return args->cancelled();
}

HRESULT DoubleWebView::add_BasicAuthenticationRequested(ICoreWebView2BasicAuthenticationRequestedEventHandler* handler,
                                                        EventRegistrationToken* token) {
  return keep(authentication_, handler, token);
}

HRESULT DoubleWebView::add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                         EventRegistrationToken* token) {
  return keep(process_failed_, handler, token);
}

HRESULT DoubleWebView::add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                EventRegistrationToken* token) {
  return keep(resource_requested_, handler, token);
}

HRESULT DoubleWebView::AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT) {
  resource_filters.emplace_back(uri);
  return S_OK;
}

HRESULT DoubleWebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
  const std::size_t index = scripts.size();
  scripts.push_back({windows::utf8(script), false});
  ComPtr<DoubleWebView> self(this);
  ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> kept(handler);
  // Registered asynchronously, as the engine does.
  Engine::current().later([self, kept, index] {
    self->scripts[index].completed = true;
    const std::wstring id = L"script-" + std::to_wstring(index);
    if (kept) kept->Invoke(S_OK, id.c_str());
  });
  return S_OK;
}

HRESULT DoubleWebView::ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) {
  executed_scripts.emplace_back(script);
  Engine::current().log.push_back("ExecuteScript " + label_for_log());
  if (handler != nullptr) handler->Invoke(S_OK, L"null");
  return S_OK;
}

HRESULT DoubleWebView::PostWebMessageAsJson(LPCWSTR json) {
  posted_to_page.emplace_back(json);
  Engine::current().log.push_back("PostWebMessageAsJson " + label_for_log());
  return S_OK;
}

HRESULT DoubleWebView::add_FrameCreated(ICoreWebView2FrameCreatedEventHandler* handler, EventRegistrationToken* token) {
  return keep(frame_created_, handler, token);
}

HRESULT DoubleWebView::add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                            EventRegistrationToken* token) {
  return keep(download_starting_, handler, token);
}

HRESULT DoubleWebView::ShowPrintUI(COREWEBVIEW2_PRINT_DIALOG_KIND kind) {
  ++print_dialogs;
  print_dialog_kinds.push_back(kind);
  Engine::current().log.push_back("ShowPrintUI " + label_for_log());
  return S_OK;
}

}  // namespace pelikent::webview2_double

// The double stands where the loader stands.
namespace pelikent::windows {

platform::Result<CreateEnvironmentEntry> engine_entry() { return &webview2_double::create_environment; }

}  // namespace pelikent::windows
