#include "webview2_double.hpp"

#include <algorithm>
#include <cstring>
#include <deque>
#include <fstream>
#include <optional>
#include <string_view>

#include "engine_entry.hpp"
#include "message_window.hpp"
#include "text.hpp"

namespace pelikent::webview2_double {
namespace {

using windows::ComPtr;
using windows::engine_copy;

// "After running Close, all methods fail and event handlers stop running"
// (ICoreWebView2Controller::Close); the failure the engine reports is
// ERROR_INVALID_STATE.
const HRESULT closed_view = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// Browser processes ended so far: an environment made before the last end
// belongs to a browser process that is gone.
int browser_generation = 0;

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
          value = value * 16 + (h >= L'0' && h <= L'9'   ? h - L'0'
                                : h >= L'a' && h <= L'f' ? h - L'a' + 10
                                : h >= L'A' && h <= L'F' ? h - L'A' + 10
                                                         : 99);
          if (value > 0xFFFF) return std::nullopt;
        }
        c = static_cast<wchar_t>(value);
        i += 4;
        break;
      }
      default: return std::nullopt;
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

// A view's registration, which a test may make fail (Engine::failing_registrations).
template <class Handler>
HRESULT keep(const char* event, ComPtr<Handler>& slot, Handler* handler, EventRegistrationToken* token) {
  if (const HRESULT refused = Engine::current().registration_result(event); FAILED(refused)) return refused;
  return keep(slot, handler, token);
}

// "Removes an event handler previously added": the one of that token.
template <class Handler>
HRESULT drop(ComPtr<Handler>& slot, EventRegistrationToken token) {
  if (slot && token.value == reinterpret_cast<std::int64_t>(slot.get())) slot.reset();
  return S_OK;
}

// --- the engine's own clock: a message window of the UI thread ---------------

class Queue {
 public:
  Queue() : window_(pelikent::testing::make_message_window(L"PelikentEngineDouble", &Queue::procedure, this)) {}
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

// The Handled property of an event's args, which the host puts (and may get
// back) in its handler and the engine reads once the handler has returned
// (put_Handled, get_Handled of each args interface that has it). As
// Microsoft's WebView2 reference documents it for each: Handled defaults to
// FALSE; on ICoreWebView2NewWindowRequestedEventArgs TRUE means no new
// window is made, on ICoreWebView2DownloadStartingEventArgs that the host
// handles the download (no default download UI), on
// ICoreWebView2ContextMenuRequestedEventArgs that the host shows the menu.
template <class Args>
class HandledProperty : public Args {
 public:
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
  BOOL handled_ = FALSE;
};

// The Cancel property of an event's args, likewise (put_Cancel, get_Cancel):
// FALSE by default; on ICoreWebView2NavigationStartingEventArgs TRUE stops
// the navigation, on ICoreWebView2BasicAuthenticationRequestedEventArgs it
// cancels the authentication request (Microsoft's WebView2 reference).
template <class Args>
class CancelProperty : public Args {
 public:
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
  BOOL cancel_ = FALSE;
};

class NavigationStartingArgs final : public CancelProperty<Stub_ICoreWebView2NavigationStartingEventArgs> {
 public:
  NavigationStartingArgs(std::wstring uri, UINT64 id, bool user_initiated)
      : uri_(std::move(uri)), id_(id), user_initiated_(user_initiated) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give_text(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    *id = id_;
    return S_OK;
  }
  // "TRUE when the navigation was initiated through a user gesture as
  // opposed to programmatic navigation by page script. Navigations
  // initiated via WebView2 APIs are considered as user initiated."
  // (ICoreWebView2NavigationStartingEventArgs::get_IsUserInitiated)
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    *value = user_initiated_ ? TRUE : FALSE;
    return S_OK;
  }

 private:
  std::wstring uri_;
  UINT64 id_;
  bool user_initiated_;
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

class NewWindowRequestedArgs final : public HandledProperty<Stub_ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  explicit NewWindowRequestedArgs(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give_text(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    *value = TRUE;
    return S_OK;
  }

 private:
  std::wstring uri_;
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

// A request's headers (ICoreWebView2HttpRequestHeaders): Contains "verifies
// that the headers contain an entry that matches the header name", GetHeader
// "gets the header value matching the name"; names match without regard to
// case, as HTTP's do.
class RequestHeaders final : public Stub_ICoreWebView2HttpRequestHeaders {
 public:
  void add(std::wstring name, std::wstring value) { headers_.emplace_back(std::move(name), std::move(value)); }
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) override {
    *contains = find(name) != nullptr ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
    const std::wstring* found = find(name);
    if (found == nullptr) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    return give_text(*found, value);
  }

 private:
  const std::wstring* find(LPCWSTR name) const {
    for (const auto& [key, value] : headers_)
      if (_wcsicmp(key.c_str(), name) == 0) return &value;
    return nullptr;
  }
  std::vector<std::pair<std::wstring, std::wstring>> headers_;
};

class ResourceRequest final : public Stub_ICoreWebView2WebResourceRequest {
 public:
  ResourceRequest(std::wstring uri, const RequestFrom& from)
      : uri_(std::move(uri)), headers_(own(new RequestHeaders())) {
    if (from.origin) headers_->add(L"Origin", *from.origin);
    if (from.referrer) headers_->add(L"Referer", *from.referrer);
  }
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give_text(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override { return give_text(L"GET", method); }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override {
    headers_->AddRef();
    *headers = headers_.get();
    return S_OK;
  }

 private:
  std::wstring uri_;
  ComPtr<RequestHeaders> headers_;
};

class ResourceResponse final : public Stub_ICoreWebView2WebResourceResponse {
 public:
  ResourceAnswer answer;
};

// ICoreWebView2WebResourceRequestedEventArgs2::get_RequestedSourceKind: "the
// web resource request source kind", DOCUMENT for the main page "including
// dedicated workers, iframes and main script for shared workers",
// SHARED_WORKER and SERVICE_WORKER for those workers' own requests
// (COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS).
class ResourceRequestedArgs final : public Stub_ICoreWebView2WebResourceRequestedEventArgs2 {
 public:
  ResourceRequestedArgs(std::wstring uri, const RequestFrom& from)
      : request_(own(new ResourceRequest(std::move(uri), from))), context_(from.context), source_(from.source) {}
  HRESULT STDMETHODCALLTYPE get_RequestedSourceKind(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS* kind) override {
    *kind = source_;
    return S_OK;
  }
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
    *context = context_;
    return S_OK;
  }

 private:
  ComPtr<ResourceRequest> request_;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source_;
  ComPtr<ICoreWebView2WebResourceResponse> response_;
};

// LaunchingExternalUriScheme's args (ICoreWebView2LaunchingExternalUriSchemeEventArgs):
// Uri, "the URI with the external URI scheme to be launched"; InitiatingOrigin,
// empty "if the request is initiated by calling CoreWebView2.Navigate", the
// top-level document's for its script, and from a child frame "the source of
// that child frame"; IsUserInitiated, "TRUE when the external URI scheme
// request was initiated through a user gesture"; Cancel, FALSE at first,
// and "If set to TRUE, the external URI scheme will not be launched, and the
// default dialog is not displayed".
class LaunchingExternalArgs final : public CancelProperty<Stub_ICoreWebView2LaunchingExternalUriSchemeEventArgs> {
 public:
  LaunchingExternalArgs(std::wstring uri, std::wstring origin, bool user_initiated)
      : uri_(std::move(uri)), origin_(std::move(origin)), user_initiated_(user_initiated) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give_text(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_InitiatingOrigin(LPWSTR* origin) override { return give_text(origin_, origin); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    *value = user_initiated_ ? TRUE : FALSE;
    return S_OK;
  }

 private:
  std::wstring uri_;
  std::wstring origin_;
  bool user_initiated_;
};

// "scheme://host[:port]" of an address, as the engine names an origin.
std::wstring origin_text(const std::wstring& uri) {
  const std::size_t scheme_end = uri.find(L"://");
  if (scheme_end == std::wstring::npos) return L"";
  std::size_t end = uri.find_first_of(L"/?#", scheme_end + 3);
  std::wstring authority =
      uri.substr(scheme_end + 3, end == std::wstring::npos ? std::wstring::npos : end - scheme_end - 3);
  if (const std::size_t at = authority.rfind(L'@'); at != std::wstring::npos) authority.erase(0, at + 1);
  return uri.substr(0, scheme_end + 3) + authority;
}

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

// What the engine tells of a download as it starts: its operation (Uri,
// ContentDisposition, MimeType, sizes, ResultFilePath, State…), Cancel,
// ResultFilePath, Handled and a deferral, nothing more
// (ICoreWebView2DownloadStartingEventArgs, ICoreWebView2DownloadOperation).
// Neither names the frame that started it, the navigation it came of, nor
// whether the user did: WebView2 documents no means to tell them.
class DownloadStartingArgs final : public HandledProperty<Stub_ICoreWebView2DownloadStartingEventArgs> {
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
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancel_ = cancel;
    return S_OK;
  }
  const std::wstring& path() const { return path_; }
  bool cancelled() const { return cancel_ != FALSE; }

 private:
  DoubleDownload* operation_;
  std::wstring path_;
  BOOL cancel_ = FALSE;
};

// ICoreWebView2FrameInfo: "the name attribute of the frame" and "the URI
// of the document in the frame".
class FrameInfo final : public Stub_ICoreWebView2FrameInfo {
 public:
  explicit FrameInfo(FailedFrame frame) : frame_(std::move(frame)) {}
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* value) override { return give_text(frame_.name, value); }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override { return give_text(frame_.source, value); }

 private:
  FailedFrame frame_;
};

class FrameInfoIterator final : public Stub_ICoreWebView2FrameInfoCollectionIterator {
 public:
  explicit FrameInfoIterator(std::vector<FailedFrame> frames) : frames_(std::move(frames)) {}
  HRESULT STDMETHODCALLTYPE get_HasCurrent(BOOL* has) override {
    *has = next_ < frames_.size() ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCurrent(ICoreWebView2FrameInfo** info) override {
    if (next_ >= frames_.size()) return E_FAIL;  // no current one: the reference names no code
    *info = new FrameInfo(frames_[next_]);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has) override {
    if (next_ < frames_.size()) ++next_;
    *has = next_ < frames_.size() ? TRUE : FALSE;
    return S_OK;
  }

 private:
  std::vector<FailedFrame> frames_;
  std::size_t next_ = 0;
};

class FrameInfos final : public Stub_ICoreWebView2FrameInfoCollection {
 public:
  explicit FrameInfos(std::vector<FailedFrame> frames) : frames_(std::move(frames)) {}
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2FrameInfoCollectionIterator** iterator) override {
    *iterator = new FrameInfoIterator(frames_);
    return S_OK;
  }

 private:
  std::vector<FailedFrame> frames_;
};

class ProcessFailedArgs final : public Stub_ICoreWebView2ProcessFailedEventArgs2 {
 public:
  ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind, std::vector<FailedFrame> frames = {})
      : kind_(kind), frames_(std::move(frames)) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    *kind = kind_;
    return S_OK;
  }
  // "The content in these frames is replaced with an error page. This is
  // only available when ProcessFailedKind is
  // COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED; frames is
  // null for all other process failure kinds."
  HRESULT STDMETHODCALLTYPE get_FrameInfosForFailedProcess(ICoreWebView2FrameInfoCollection** frames) override {
    *frames = kind_ == COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED ? new FrameInfos(frames_) : nullptr;
    return S_OK;
  }
  // A runtime before 1.0.818.41 has no ICoreWebView2ProcessFailedEventArgs2.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!Engine::current().offers_frame_infos && IsEqualIID(iid, IID_ICoreWebView2ProcessFailedEventArgs2)) {
      if (out != nullptr) *out = nullptr;
      return E_NOINTERFACE;
    }
    return Stub_ICoreWebView2ProcessFailedEventArgs2::QueryInterface(iid, out);
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
  std::vector<FailedFrame> frames_;
};

class AuthenticationArgs final : public CancelProperty<Stub_ICoreWebView2BasicAuthenticationRequestedEventArgs> {
 public:
  explicit AuthenticationArgs(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give_text(uri_, uri); }

 private:
  std::wstring uri_;
};

// --- the context menu --------------------------------------------------------------

class ContextMenuItem final : public Stub_ICoreWebView2ContextMenuItem {
 public:
  explicit ContextMenuItem(MenuEntry entry) : entry_(std::move(entry)) {}
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) override { return give_text(entry_.name, name); }
  HRESULT STDMETHODCALLTYPE get_Label(LPWSTR* label) override { return give_text(entry_.name, label); }
  HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* kind) override {
    *kind = entry_.kind;
    return S_OK;
  }
  const MenuEntry& entry() const { return entry_; }

 private:
  MenuEntry entry_;
};

class ContextMenuItems final : public Stub_ICoreWebView2ContextMenuItemCollection {
 public:
  explicit ContextMenuItems(std::vector<MenuEntry> entries) {
    for (MenuEntry& entry : entries) items_.push_back(own(new ContextMenuItem(std::move(entry))));
  }
  HRESULT STDMETHODCALLTYPE get_Count(UINT32* count) override {
    *count = static_cast<UINT32>(items_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, ICoreWebView2ContextMenuItem** item) override {
    if (index >= items_.size()) return E_INVALIDARG;
    items_[index]->AddRef();
    *item = items_[index].get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) override {
    if (index >= items_.size()) return E_INVALIDARG;
    items_.erase(items_.begin() + index);
    return S_OK;
  }
  std::vector<MenuEntry> entries() const {
    std::vector<MenuEntry> entries;
    for (const auto& item : items_) entries.push_back(item->entry());
    return entries;
  }

 private:
  std::vector<ComPtr<ContextMenuItem>> items_;
};

class ContextMenuRequestedArgs final : public HandledProperty<Stub_ICoreWebView2ContextMenuRequestedEventArgs> {
 public:
  explicit ContextMenuRequestedArgs(ContextMenuItems* items) : items_(items) {}
  HRESULT STDMETHODCALLTYPE get_MenuItems(ICoreWebView2ContextMenuItemCollection** items) override {
    items_->AddRef();
    *items = items_.get();
    return S_OK;
  }

 private:
  ComPtr<ContextMenuItems> items_;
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
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL enabled) override {
    view_.dev_tools_enabled = enabled != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* enabled) override {
    *enabled = view_.dev_tools_enabled ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL enabled) override {
    view_.zoom_control_enabled = enabled != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* enabled) override {
    *enabled = view_.zoom_control_enabled ? TRUE : FALSE;
    return S_OK;
  }

 private:
  DoubleWebView& view_;
  BOOL web_messages_ = TRUE;
};

class Controller final : public Stub_ICoreWebView2Controller {
 public:
  explicit Controller(HWND parent) : view_(own(new DoubleWebView(parent))) { Engine::current().views.push_back(view_); }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override {
    if (view_->closed()) return closed_view;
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
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
    view_->focus_moves.push_back(reason);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    ++view_->position_notifications;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    if (!view_->closed()) view_->closed_by_host = true;
    view_->close();
    return S_OK;
  }

 private:
  ComPtr<DoubleWebView> view_;
  RECT bounds_{};
  BOOL visible_ = FALSE;
};

// The environments' NewBrowserVersionAvailable handlers, with their senders.
std::vector<std::pair<ComPtr<ICoreWebView2Environment>, ComPtr<ICoreWebView2NewBrowserVersionAvailableEventHandler>>>&
version_handlers() {
  static std::vector<
      std::pair<ComPtr<ICoreWebView2Environment>, ComPtr<ICoreWebView2NewBrowserVersionAvailableEventHandler>>>
      all;
  return all;
}

class Environment final : public Stub_ICoreWebView2Environment {
 public:
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler* handler,
                                                           EventRegistrationToken* token) override {
    if (handler == nullptr || token == nullptr) return E_INVALIDARG;
    version_handlers().emplace_back(ComPtr<ICoreWebView2Environment>(this),
                                    ComPtr<ICoreWebView2NewBrowserVersionAvailableEventHandler>(handler));
    token->value = reinterpret_cast<std::intptr_t>(handler);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken token) override {
    std::erase_if(version_handlers(), [&](const auto& entry) {
      return entry.first.get() == this && reinterpret_cast<std::intptr_t>(entry.second.get()) == token.value;
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    if (parent == nullptr || handler == nullptr) return E_INVALIDARG;
    if (generation_ != browser_generation) return closed_view;  // its browser process is gone
    ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> kept(handler);
    const int generation = generation_;
    // The documentation does not say that the parent window's end cancels
    // the creation: the controller still comes, the harder case for a host
    // whose window is gone. A browser process that ended meanwhile makes none.
    Engine::current().complete(Completion::controller, [parent, kept, generation] {
      if (generation != browser_generation) {
        kept->Invoke(closed_view, nullptr);
        return;
      }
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

 private:
  int generation_ = browser_generation;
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
    LPWSTR language = nullptr;
    if (SUCCEEDED(options->get_Language(&language)) && language != nullptr) {
      engine.language = language;
      CoTaskMemFree(language);
    }
  }
  if (FAILED(engine.environment_result)) return engine.environment_result;
  ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> kept(handler);
  ++engine.environments_made;
  engine.environment_versions.push_back(engine.runtime_version);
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
  version_handlers().clear();
  engine_slot() = std::make_unique<Engine>();
}

void Engine::later(std::function<void()> task) { queue().post(std::move(task)); }

// Completion handlers are documented to run asynchronously on the UI thread
// (the threading model); nothing promises that the window that asked is
// still there when one runs.
void Engine::complete(Completion kind, std::function<void()> task) {
  // The host's completion handler runs inside the engine's call.
  auto inside = [task = std::move(task)] {
    Engine& engine = Engine::current();
    ++engine.completions_running;
    task();
    --Engine::current().completions_running;
  };
  if (std::find(holding_.begin(), holding_.end(), kind) != holding_.end())
    held_.push_back(std::move(inside));
  else
    later(std::move(inside));
}

void Engine::hold(Completion kind) { holding_.push_back(kind); }

void Engine::release() {
  holding_.clear();
  for (auto& task : held_) later(std::move(task));
  held_.clear();
}

// BROWSER_PROCESS_EXITED: "the browser process ended unexpectedly. The
// WebView automatically moves to the Closed state. The app has to recreate a
// new WebView to recover" (COREWEBVIEW2_PROCESS_FAILED_KIND). Every view of
// the process group hears it; its environment makes no more views.
void Engine::new_browser_version() {
  ++runtime_version;
  const auto handlers = version_handlers();
  for (const auto& [environment, handler] : handlers) handler->Invoke(environment.get(), nullptr);
}

void Engine::end_browser_process() {
  ++browser_generation;
  const auto open = views;
  for (const auto& view : open) {
    if (view->closed()) continue;
    view->fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    view->close();
  }
}

std::vector<MenuEntry> link_context_menu() {
  constexpr auto separator = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR;
  return {
      {L"openLinkInNewWindow"},
      {L"saveLinkAs"},
      {L"copyLinkLocation"},
      {L"separator", separator},
      {L"back"},
      {L"forward"},
      {L"reload"},
      {L"separator", separator},
      {L"saveAs"},
      {L"print"},
      {L"createQrCode"},
      {L"separator", separator},
      {L"copy"},
      {L"paste"},
      {L"selectAll"},
      {L"separator", separator},
      {L"shareWithApp"},
      {L"separator", separator},
      {L"inspectElement"},
  };
}

bool Engine::is_registered_scheme(const std::wstring& uri) const {
  const std::size_t colon = uri.find(L':');
  if (colon == std::wstring::npos) return false;
  const std::wstring scheme = uri.substr(0, colon);
  return std::any_of(registered_schemes.begin(), registered_schemes.end(),
                     [&](const std::wstring& s) { return _wcsicmp(s.c_str(), scheme.c_str()) == 0; });
}

WorkerRequest Engine::request_from_worker(const std::wstring& uri, RequestFrom from, DoubleWebView* preferred) {
  std::vector<DoubleWebView*> order;
  if (preferred != nullptr) order.push_back(preferred);
  for (const auto& view : views) order.push_back(view.get());
  for (DoubleWebView* view : order) {
    bool delivered = false;
    ResourceAnswer answer = view->raise_resource_request(uri, from, delivered);
    if (delivered) return WorkerRequest{.raised_on = view, .answer = answer};
  }
  return WorkerRequest{.answer = ResourceAnswer{.reached_network = true}};
}

DoubleWebView* Engine::view_titled(const std::string& title) const {
  for (const auto& view : views)
    if (view->title() == title) return view.get();
  return nullptr;
}

// --- frames ------------------------------------------------------------------------------

DoubleFrame::DoubleFrame(DoubleWebView& view, std::wstring source) : view_(view), source_(std::move(source)) {}

void DoubleFrame::post_from_page(const std::wstring& text) { post_json_from_page(json_of_string(text)); }

// An iframe's messages arrive at its own ICoreWebView2Frame2::WebMessageReceived
// (SDK 1.0.1108.44) only, never at the view's; with no handler there, they
// are lost.
void DoubleFrame::post_json_from_page(std::wstring json) {
  if (!message_handler_ || view_.closed()) return;
  auto args = own(new WebMessageArgs(source_, std::move(json)));
  message_handler_->Invoke(this, args.get());
}

// ICoreWebView2Frame2::ContentLoading: the frame's new document starts to load.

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

// A frame's navigation raises the view's FrameNavigationStarting before its
// request is sent, and a cancel there keeps the frame's document
// (ICoreWebView2::add_FrameNavigationStarting). "A frame navigation will
// raise a NavigationStarting event and a FrameNavigationStarting event. All
// of the FrameNavigationStarting event handlers will be run before the
// NavigationStarting event handlers. All of the event handlers share a
// common NavigationStartingEventArgs object. Whichever event handler is
// last to change the Cancel property will decide" (the frame's
// NavigationStarting, ICoreWebView2Frame2). LaunchingExternalUriScheme is
// raised for a registered scheme "when a navigation request is made", from
// frames too, on the view (ICoreWebView2_18), with the frame's source as
// its InitiatingOrigin.
bool DoubleFrame::navigate(const std::wstring& uri, bool user_gesture) {
  if (view_.closed()) return false;
  ComPtr<ICoreWebView2NavigationStartingEventArgs> starting = view_.frame_navigation_starting(uri, user_gesture);
  if (navigation_starting_handler_) navigation_starting_handler_->Invoke(this, starting.get());
  BOOL cancelled = FALSE;
  starting->get_Cancel(&cancelled);
  if (cancelled) return false;
  if (Engine::current().is_registered_scheme(uri))
    return view_.launch_external(uri, origin_text(source_), user_gesture);
  source_ = uri;
  if (content_loading_handler_) {
    auto args = own(new ContentLoadingArgs(0));
    content_loading_handler_->Invoke(this, args.get());
  }
  return true;
}

HRESULT DoubleFrame::add_NavigationStarting(ICoreWebView2FrameNavigationStartingEventHandler* handler,
                                            EventRegistrationToken* token) {
  return keep(navigation_starting_handler_, handler, token);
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
  if (view_.closed()) return closed_view;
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
  if (state == COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED && reason_ == COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE)
    reason_ = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED;
  raise_state_changed();
}

void DoubleDownload::raise_state_changed() {
  // Held while it runs, as the engine does: the handler may remove itself.
  if (auto handler = state_handler_) handler->Invoke(this, nullptr);
}

void DoubleDownload::interrupt(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason, bool can_resume) {
  state_ = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
  reason_ = reason;
  can_resume_ = can_resume;
  raise_state_changed();
}

void DoubleDownload::resume_by_itself() {
  state_ = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  reason_ = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
  can_resume_ = false;
  raise_state_changed();
}

HRESULT DoubleDownload::get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON* reason) {
  *reason = reason_;
  return S_OK;
}

HRESULT DoubleDownload::get_CanResume(BOOL* can_resume) {
  *can_resume = can_resume_ ? TRUE : FALSE;
  return S_OK;
}

HRESULT DoubleDownload::Cancel() {
  ++cancels;
  Engine::current().log.push_back("Cancel download");
  if (state_ == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED) return S_OK;
  state_ = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
  reason_ = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED;
  can_resume_ = false;
  Engine::current().later([self = windows::ComPtr<DoubleDownload>(this)] { self->raise_state_changed(); });
  return S_OK;
}

HRESULT DoubleDownload::Resume() {
  ++resumes;
  if (state_ != COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED || !can_resume_) return E_FAIL;
  state_ = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  reason_ = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
  can_resume_ = false;
  Engine::current().later([self = windows::ComPtr<DoubleDownload>(this)] { self->raise_state_changed(); });
  return S_OK;
}

HRESULT DoubleDownload::get_Uri(LPWSTR* uri) { return give_text(uri_, uri); }

HRESULT DoubleDownload::get_State(COREWEBVIEW2_DOWNLOAD_STATE* state) {
  *state = state_;
  return S_OK;
}

HRESULT DoubleDownload::get_ResultFilePath(LPWSTR* path) { return give_text(result_file_path, path); }

HRESULT DoubleDownload::get_ContentDisposition(LPWSTR* value) { return give_text(content_disposition_, value); }

HRESULT DoubleDownload::add_StateChanged(ICoreWebView2StateChangedEventHandler* handler,
                                         EventRegistrationToken* token) {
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

bool DoubleWebView::navigate_from_page(const std::wstring& uri, Initiator initiator) {
  if (closed_) return false;
  const UINT64 id = next_navigation_++;
  auto starting = own(new NavigationStartingArgs(uri, id, initiator == Initiator::user));
  if (navigation_starting_) navigation_starting_->Invoke(this, starting.get());
  if (starting->cancelled()) {
    // The engine reports the cancelled navigation as one that did not succeed.
    auto completed = own(new NavigationCompletedArgs(id, false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED));
    if (navigation_completed_) navigation_completed_->Invoke(this, completed.get());
    return false;
  }
  if (Engine::current().is_registered_scheme(uri)) {
    // The page stays; the program is launched unless the host cancels.
    const bool launched = launch_external(uri, origin_text(source), initiator == Initiator::user);
    auto completed = own(new NavigationCompletedArgs(id, false, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED));
    if (navigation_completed_) navigation_completed_->Invoke(this, completed.get());
    return launched;
  }
  source = uri;
  auto loading = own(new ContentLoadingArgs(id));
  if (content_loading_) content_loading_->Invoke(this, loading.get());
  auto completed = own(new NavigationCompletedArgs(id, true, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN));
  if (navigation_completed_) navigation_completed_->Invoke(this, completed.get());
  return true;
}

void DoubleWebView::fail_navigation(const std::wstring& uri, Initiator initiator) {
  const UINT64 id = next_navigation_++;
  auto starting = own(new NavigationStartingArgs(uri, id, initiator == Initiator::user));
  if (navigation_starting_) navigation_starting_->Invoke(this, starting.get());
  if (starting->cancelled()) return;
  auto completed = own(new NavigationCompletedArgs(id, false, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT));
  if (navigation_completed_) navigation_completed_->Invoke(this, completed.get());
}

bool DoubleWebView::request_new_window(const std::wstring& uri) {
  auto args = own(new NewWindowRequestedArgs(uri));
  if (new_window_) new_window_->Invoke(this, args.get());
  return args->handled();
}

void DoubleWebView::post_from_page(const std::wstring& text) { post_json_from_page(json_of_string(text)); }

void DoubleWebView::post_json_from_page(std::wstring json) {
  if (closed_) return;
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

namespace {

// A filter's address with "*" for any run of characters.
bool matches(std::wstring_view pattern, std::wstring_view uri) {
  if (pattern.empty()) return uri.empty();
  if (pattern.front() == L'*') {
    for (std::size_t skip = 0; skip <= uri.size(); ++skip)
      if (matches(pattern.substr(1), uri.substr(skip))) return true;
    return false;
  }
  return !uri.empty() && pattern.front() == uri.front() && matches(pattern.substr(1), uri.substr(1));
}

bool delivers(const ResourceFilter& filter, const std::wstring& uri, const RequestFrom& from) {
  if (!matches(filter.uri, uri)) return false;
  if (filter.context != COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL && filter.context != from.context) return false;
  // The two-argument filter is deprecated and does not deliver requests
  // from iframes of another origin, nor from service and shared workers
  // (WebView2Feedback #2341; AddWebResourceRequestedFilterWithRequestSourceKinds
  // is the documented remedy).
  if (!filter.source_kinds)
    return from.source == COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT && !from.cross_origin_frame;
  return (*filter.source_kinds & from.source) != 0;
}

}  // namespace

// WebResourceRequested is raised only for requests that a filter of the
// view matches; a request that no handler answers goes to the network
// ("If no handler sets Response, the request proceeds as normal").
ResourceAnswer DoubleWebView::raise_resource_request(const std::wstring& uri, const RequestFrom& from,
                                                     bool& delivered) {
  delivered = !closed_ && std::any_of(filters.begin(), filters.end(),
                                      [&](const ResourceFilter& f) { return delivers(f, uri, from); });
  ResourceAnswer answer;
  if (delivered && resource_requested_) {
    auto args = own(new ResourceRequestedArgs(uri, from));
    resource_requested_->Invoke(this, args.get());
    answer = args->answer();
  }
  answer.reached_network = !answer.answered;
  return answer;
}

ResourceAnswer DoubleWebView::request_resource(const std::wstring& uri, RequestFrom from) {
  if (closed_) return {};
  bool delivered = false;
  return raise_resource_request(uri, from, delivered);
}

ComPtr<ICoreWebView2NavigationStartingEventArgs> DoubleWebView::frame_navigation_starting(const std::wstring& uri,
                                                                                          bool user_gesture) {
  auto starting = own(new NavigationStartingArgs(uri, next_navigation_++, user_gesture));
  if (!closed_ && frame_navigation_starting_) frame_navigation_starting_->Invoke(this, starting.get());
  return ComPtr<ICoreWebView2NavigationStartingEventArgs>(starting.get());
}

bool DoubleWebView::launch_external(const std::wstring& uri, const std::wstring& initiating_origin,
                                    bool user_initiated) {
  if (closed_) return false;
  auto args = own(new LaunchingExternalArgs(uri, initiating_origin, user_initiated));
  if (launching_external_) launching_external_->Invoke(this, args.get());
  if (args->cancelled()) return false;
  Engine::current().external_launches.push_back(uri);
  return true;
}

HRESULT DoubleWebView::add_LaunchingExternalUriScheme(ICoreWebView2LaunchingExternalUriSchemeEventHandler* handler,
                                                      EventRegistrationToken* token) {
  if (closed_) return closed_view;
  return keep("LaunchingExternalUriScheme", launching_external_, handler, token);
}

HRESULT DoubleWebView::remove_LaunchingExternalUriScheme(EventRegistrationToken token) {
  return drop(launching_external_, token);
}

HRESULT DoubleWebView::add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                   EventRegistrationToken* token) {
  if (closed_) return closed_view;
  return keep("FrameNavigationStarting", frame_navigation_starting_, handler, token);
}

HRESULT DoubleWebView::remove_FrameNavigationStarting(EventRegistrationToken token) {
  return drop(frame_navigation_starting_, token);
}

void DoubleWebView::close() {
  if (closed_) return;
  closed_ = true;
  // "the WebView releases the associated references to any associated event
  // handlers when Close is run".
  navigation_starting_.reset();
  content_loading_.reset();
  navigation_completed_.reset();
  new_window_.reset();
  web_message_.reset();
  window_close_.reset();
  authentication_.reset();
  process_failed_.reset();
  resource_requested_.reset();
  frame_created_.reset();
  download_starting_.reset();
  frame_navigation_starting_.reset();
  context_menu_requested_.reset();
  launching_external_.reset();
  settings_.reset();
}

// The runtime answers for the interfaces of its version; one older than
// ICoreWebView2_22 offers none of 17 to 22.
HRESULT DoubleWebView::QueryInterface(REFIID iid, void** out) {
  // An older runtime lacks ICoreWebView2_16 and with it the print dialog
  // (ShowPrintUI).
  if (!Engine::current().offers_print_dialog && IsEqualIID(iid, IID_ICoreWebView2_16)) {
    if (out != nullptr) *out = nullptr;
    return E_NOINTERFACE;
  }
  if (!Engine::current().offers_source_kinds) {
    for (const IID* newer : {&IID_ICoreWebView2_17, &IID_ICoreWebView2_18, &IID_ICoreWebView2_19, &IID_ICoreWebView2_20,
                             &IID_ICoreWebView2_21, &IID_ICoreWebView2_22})
      if (IsEqualIID(iid, *newer)) {
        if (out != nullptr) *out = nullptr;
        return E_NOINTERFACE;
      }
  }
  return Stub_ICoreWebView2_22::QueryInterface(iid, out);
}

HRESULT DoubleWebView::AddWebResourceRequestedFilterWithRequestSourceKinds(
    LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) {
  if (closed_) return closed_view;
  if (const HRESULT refused = Engine::current().registration_result("AddWebResourceRequestedFilter"); FAILED(refused))
    return refused;
  resource_filters.emplace_back(uri);
  filters.push_back({uri, context, kinds});
  return S_OK;
}

// Reload: the current document is loaded again by the engine itself, the
// one recovery a hung renderer allows (a script sent into it cannot run).
HRESULT DoubleWebView::Reload() {
  if (closed_) return closed_view;
  ++reloads;
  Engine::current().log.push_back("Reload " + label_for_log());
  ComPtr<DoubleWebView> self(this);
  Engine::current().later([self] { self->navigate_from_page(self->source, Initiator::user); });
  return S_OK;
}

DownloadStart DoubleWebView::start_download(const std::wstring& uri, const std::wstring& engine_path,
                                            const std::wstring& content_disposition) {
  if (closed_) return {};
  auto operation = own(new DoubleDownload(uri, content_disposition));
  // DownloadStarting's ResultFilePath starts as the engine's own choice.
  auto args = own(new DownloadStartingArgs(operation.get(), engine_path));
  if (download_starting_) download_starting_->Invoke(this, args.get());
  operation->result_file_path = args->path();
  if (args->cancelled()) {
    // Not saved: nothing is written, the state is interrupted.
    operation->interrupt(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED, false);
    return DownloadStart{
        .handled = args->handled(), .cancelled = true, .result_file_path = args->path(), .operation = operation};
  }
  return DownloadStart{.handled = args->handled(), .result_file_path = args->path(), .operation = operation};
}

std::vector<MenuEntry> DoubleWebView::request_context_menu(std::vector<MenuEntry> items) {
  auto collection = own(new ContextMenuItems(std::move(items)));
  auto args = own(new ContextMenuRequestedArgs(collection.get()));
  // Not handled by the host: the engine shows its menu with what is left.
  if (context_menu_requested_) context_menu_requested_->Invoke(this, args.get());
  return collection->entries();
}

void DoubleWebView::fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  if (closed_) return;
  auto args = own(new ProcessFailedArgs(kind));
  if (process_failed_) process_failed_->Invoke(this, args.get());
}

void DoubleWebView::fail_frame_process(std::vector<FailedFrame> frames) {
  if (closed_) return;
  auto args =
      own(new ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED, std::move(frames)));
  if (process_failed_) process_failed_->Invoke(this, args.get());
}

void DoubleWebView::close_from_page() {
  if (!closed_ && window_close_) window_close_->Invoke(this, nullptr);
}

bool DoubleWebView::has_handler(const char* event) const {
  const std::string name(event);
  if (name == "NavigationStarting") return static_cast<bool>(navigation_starting_);
  if (name == "NewWindowRequested") return static_cast<bool>(new_window_);
  if (name == "WebMessageReceived") return static_cast<bool>(web_message_);
  if (name == "DownloadStarting") return static_cast<bool>(download_starting_);
  if (name == "FrameCreated") return static_cast<bool>(frame_created_);
  if (name == "WebResourceRequested") return static_cast<bool>(resource_requested_);
  if (name == "FrameNavigationStarting") return static_cast<bool>(frame_navigation_starting_);
  if (name == "ProcessFailed") return static_cast<bool>(process_failed_);
  return false;
}

HRESULT DoubleWebView::get_Settings(ICoreWebView2Settings** settings) {
  if (closed_) return closed_view;
  if (!settings_) settings_ = ComPtr<ICoreWebView2Settings>::adopt(new Settings(*this));
  settings_->AddRef();
  *settings = settings_.get();
  return S_OK;
}

// "The URI of the current top level document" (ICoreWebView2::get_Source), as
// the document's address holds it: a user name and password in it stay
// (http://x@pelikent.localhost/…; the reference removes nothing, and the
// origin, which leaves them out, is the host's to work out). A message's
// Source is the same address of the document that sent it.
HRESULT DoubleWebView::get_Source(LPWSTR* uri) { return give_text(source, uri); }

HRESULT DoubleWebView::Navigate(LPCWSTR uri) {
  if (closed_) return closed_view;
  navigations.emplace_back(uri);
  std::size_t completed = 0;
  for (const ScriptRegistration& script : scripts) completed += script.completed ? 1 : 0;
  scripts_completed_at_navigate.push_back(completed);
  Engine::current().log.push_back("Navigate " + label_for_log());
  ComPtr<DoubleWebView> self(this);
  const std::wstring target(uri);
  if (Engine::current().hold_navigations) {
    held_navigations.push_back(target);
    return S_OK;
  }
  Engine::current().later([self, target] { self->navigate_from_page(target, Initiator::user); });
  return S_OK;
}

std::size_t DoubleWebView::finish_held_navigations() {
  std::vector<std::wstring> held;
  held.swap(held_navigations);
  for (const std::wstring& target : held) navigate_from_page(target, Initiator::user);
  return held.size();
}

HRESULT DoubleWebView::add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                              EventRegistrationToken* token) {
  return keep("NavigationStarting", navigation_starting_, handler, token);
}

HRESULT DoubleWebView::remove_NavigationStarting(EventRegistrationToken token) {
  return drop(navigation_starting_, token);
}

HRESULT DoubleWebView::add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                          EventRegistrationToken* token) {
  return keep("ContentLoading", content_loading_, handler, token);
}

HRESULT DoubleWebView::remove_ContentLoading(EventRegistrationToken token) { return drop(content_loading_, token); }

HRESULT DoubleWebView::add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                               EventRegistrationToken* token) {
  return keep("NavigationCompleted", navigation_completed_, handler, token);
}

HRESULT DoubleWebView::remove_NavigationCompleted(EventRegistrationToken token) {
  return drop(navigation_completed_, token);
}

HRESULT DoubleWebView::add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                              EventRegistrationToken* token) {
  return keep("NewWindowRequested", new_window_, handler, token);
}

HRESULT DoubleWebView::remove_NewWindowRequested(EventRegistrationToken token) { return drop(new_window_, token); }

HRESULT DoubleWebView::add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                              EventRegistrationToken* token) {
  return keep("WebMessageReceived", web_message_, handler, token);
}

HRESULT DoubleWebView::remove_WebMessageReceived(EventRegistrationToken token) { return drop(web_message_, token); }

HRESULT DoubleWebView::add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* handler,
                                                EventRegistrationToken* token) {
  return keep("WindowCloseRequested", window_close_, handler, token);
}

HRESULT DoubleWebView::remove_WindowCloseRequested(EventRegistrationToken token) { return drop(window_close_, token); }

bool DoubleWebView::challenge(const std::wstring& uri) {
  if (closed_) return true;
  auto args = own(new AuthenticationArgs(uri));
  if (authentication_) authentication_->Invoke(this, args.get());
  return args->cancelled();
}

HRESULT DoubleWebView::add_BasicAuthenticationRequested(ICoreWebView2BasicAuthenticationRequestedEventHandler* handler,
                                                        EventRegistrationToken* token) {
  return keep("BasicAuthenticationRequested", authentication_, handler, token);
}

HRESULT DoubleWebView::remove_BasicAuthenticationRequested(EventRegistrationToken token) {
  return drop(authentication_, token);
}

HRESULT DoubleWebView::add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                         EventRegistrationToken* token) {
  return keep(process_failed_, handler, token);
}

HRESULT DoubleWebView::remove_ProcessFailed(EventRegistrationToken token) {
  if (closed_) return closed_view;
  if (process_failed_ && token.value == reinterpret_cast<std::int64_t>(process_failed_.get())) process_failed_.reset();
  return S_OK;
}

HRESULT DoubleWebView::add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                EventRegistrationToken* token) {
  return keep("WebResourceRequested", resource_requested_, handler, token);
}

HRESULT DoubleWebView::remove_WebResourceRequested(EventRegistrationToken token) {
  return drop(resource_requested_, token);
}

HRESULT DoubleWebView::AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  if (closed_) return closed_view;
  if (const HRESULT refused = Engine::current().registration_result("AddWebResourceRequestedFilter"); FAILED(refused))
    return refused;
  resource_filters.emplace_back(uri);
  filters.push_back({uri, context, std::nullopt});
  return S_OK;
}

HRESULT DoubleWebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
  if (closed_) return closed_view;
  const std::size_t index = scripts.size();
  scripts.push_back({windows::utf8(script), false});
  ComPtr<DoubleWebView> self(this);
  ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> kept(handler);
  // Registered asynchronously, as the engine does.
  Engine::current().complete(Completion::script_registration, [self, kept, index] {
    self->scripts[index].completed = true;
    const std::wstring id = L"script-" + std::to_wstring(index);
    if (kept) kept->Invoke(S_OK, id.c_str());
  });
  return S_OK;
}

HRESULT DoubleWebView::ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) {
  if (closed_) return closed_view;
  executed_scripts.emplace_back(script);
  Engine::current().log.push_back("ExecuteScript " + label_for_log());
  // The result comes asynchronously, as every completion.
  ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> kept(handler);
  const std::wstring result = Engine::current().script_result;
  if (kept)
    Engine::current().complete(Completion::script_result, [kept, result] { kept->Invoke(S_OK, result.c_str()); });
  return S_OK;
}

HRESULT DoubleWebView::PostWebMessageAsJson(LPCWSTR json) {
  if (closed_) return closed_view;
  posted_to_page.emplace_back(json);
  Engine::current().log.push_back("PostWebMessageAsJson " + label_for_log());
  return S_OK;
}

HRESULT DoubleWebView::add_FrameCreated(ICoreWebView2FrameCreatedEventHandler* handler, EventRegistrationToken* token) {
  return keep("FrameCreated", frame_created_, handler, token);
}

HRESULT DoubleWebView::remove_FrameCreated(EventRegistrationToken token) { return drop(frame_created_, token); }

HRESULT DoubleWebView::add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                            EventRegistrationToken* token) {
  return keep("DownloadStarting", download_starting_, handler, token);
}

HRESULT DoubleWebView::remove_DownloadStarting(EventRegistrationToken token) { return drop(download_starting_, token); }

HRESULT DoubleWebView::add_ContextMenuRequested(ICoreWebView2ContextMenuRequestedEventHandler* handler,
                                                EventRegistrationToken* token) {
  return keep(context_menu_requested_, handler, token);
}

HRESULT DoubleWebView::remove_ContextMenuRequested(EventRegistrationToken) {
  context_menu_requested_.reset();
  return S_OK;
}

HRESULT DoubleWebView::ShowPrintUI(COREWEBVIEW2_PRINT_DIALOG_KIND kind) {
  if (closed_) return closed_view;
  if (Engine::current().print_dialog_fails) {
    Engine::current().log.push_back("ShowPrintUI failed " + label_for_log());
    return E_FAIL;
  }
  ++print_dialogs;
  print_dialog_kinds.push_back(kind);
  if (Engine::current().completions_running > 0) ++print_dialogs_inside_completions;
  Engine::current().log.push_back("ShowPrintUI " + label_for_log());
  return S_OK;
}

}  // namespace pelikent::webview2_double

// The double stands where the loader stands.
namespace pelikent::windows {

platform::Result<CreateEnvironmentEntry> engine_entry() { return &webview2_double::create_environment; }

}  // namespace pelikent::windows
