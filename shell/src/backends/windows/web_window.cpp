#include "web_window.hpp"

#include <utility>

#include "bridge.hpp"
#include "com_callback.hpp"
#include "authentication_component.hpp"
#include "context_menu.hpp"
#include "downloads.hpp"
#include "local_pages.hpp"
#include "navigation_component.hpp"
#include "page_close_component.hpp"
#include "page_scripts.hpp"
#include "process_failures.hpp"
#include "text.hpp"
#include "backends/windows/user_texts.hpp"
#include "view_component.hpp"
#include "view_settings.hpp"
#include "web_messages_component.hpp"

namespace pelikent::windows {
namespace {

constexpr const wchar_t* plain_class = L"PelikentWindow";
constexpr const wchar_t* shadow_class = L"PelikentShadowWindow";

// The window's engine concerns, made in this order once its controller is there.
constexpr WindowComponentMaker components[] = {
    &make_settings_component,        // the engine's settings
    &make_view_component,            // focus and position
    &make_context_menu_component,    // the context menu
    &make_navigation_component,      // top-level navigations, no windows of the engine's own
    &make_web_messages_component,    // the bridge's messages, of the top document and of frames
    &make_page_close_component,      // the page's window.close()
    &make_authentication_component,  // HTTP authentication challenges
    &make_local_pages_component,     // the local pages, never from the network
    &make_downloads_component,       // downloads through the window's hook
};

void register_classes(HICON icon) {
  static bool registered = false;
  if (registered) return;
  registered = true;
  for (const auto& [name, style] : {std::pair{plain_class, UINT{0}}, std::pair{shadow_class, UINT{CS_DROPSHADOW}}}) {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.style = CS_HREDRAW | CS_VREDRAW | style;
    type.lpfnWndProc = DefWindowProcW;  // until the window's own is set
    type.hInstance = GetModuleHandleW(nullptr);
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    type.hIcon = icon;
    type.hIconSm = icon;
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    type.lpszClassName = name;
    RegisterClassExW(&type);
  }
}

template <class Args>
std::string engine_text(Args* args, HRESULT (STDMETHODCALLTYPE Args::*get)(LPWSTR*)) {
  EngineString text;
  if (args == nullptr || FAILED((args->*get)(text.put()))) return {};
  return text.utf8();
}

std::string source_of(ICoreWebView2* view) { return engine_text(view, &ICoreWebView2::get_Source); }

}  // namespace

platform::Result<std::unique_ptr<WebWindow>> WebWindow::create(const WindowSetting& setting,
                                                               platform::WindowDefinition definition) {
  // The definition is checked by the application (shared/window_registry.hpp).
  if (setting.environment == nullptr) return platform::failure("the web view engine is not ready");
  std::unique_ptr<WebWindow> window(new WebWindow(setting, std::move(definition)));
  if (platform::Result<> built = window->build(setting); !built) return platform::failure(built.error());
  return window;
}

WebWindow::WebWindow(const WindowSetting& setting, platform::WindowDefinition definition)
    : definition_(std::move(definition)),
      styles_(window_styles(definition_)),
      manifest_(setting.manifest),
      listener_(setting.listener),
      environment_(setting.environment),
      ui_(setting.ui),
      developer_tools_(setting.developer_tools),
      workers_(setting.workers),
      scripts_(document_scripts(*setting.platform_scripts, *setting.plugins, setting.manifest->global_page_api,
                                definition_.page_scripts)),
      bridge_(definition_.label, *setting.calls) {}

WebWindow::~WebWindow() {
  release_view();
  view_request_.reset();
  process_failures_.reset();
  alive_.reset();
  components_.clear();
  if (controller_) controller_->Close();
  if (window_ != nullptr && !destroyed_) {
    // The program is ending: no more events from this window.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
}

platform::Result<> WebWindow::build(const WindowSetting& setting) {
  register_classes(setting.icon);
  const std::wstring title = wide(definition_.title);
  window_ = CreateWindowExW(styles_.extended, styles_.drop_shadow ? shadow_class : plain_class, title.c_str(),
                            styles_.style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  if (window_ == nullptr)
    return platform::failure("\"" + definition_.label + "\"" + std::string(user_texts::window_not_made) +
                             system_error_text(GetLastError()));
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WebWindow::procedure));

  // Sized for the DPI of the monitor the window is on.
  // A screen smaller than the window (a laptop's 1366 × 768) gets all of
  // its work area, frame included, and no more.
  const UINT window_dpi = dpi();
  const RECT work = work_area_of(window_);
  const SIZE size = fitted(outer_size(styles_, definition_.inner_size, window_dpi), work);
  RECT placed{};
  GetWindowRect(window_, &placed);
  POINT corner{placed.left, placed.top};
  if (definition_.centered && work.right > work.left) corner = centred(size, work);
  SetWindowPos(window_, nullptr, corner.x, corner.y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);

  if (platform::Result<> requested = request_view(); !requested) return requested;
  if (definition_.visible) show();
  return {};
}

platform::Result<> WebWindow::request_view() {
  view_request_ = std::make_shared<char>();
  auto handler = PELIKENT_CALLBACK(
      ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
      [this, request = std::weak_ptr(view_request_)](HRESULT result, ICoreWebView2Controller* controller) {
        if (request.expired()) {
          // Nobody shows it: closed, not left to the engine.
          if (controller != nullptr) controller->Close();
          return S_OK;
        }
        return controller_ready(result, controller);
      });
  const HRESULT requested = environment_->CreateCoreWebView2Controller(window_, handler.get());
  if (FAILED(requested))
    return platform::failure("\"" + definition_.label + "\"" + std::string(user_texts::web_view_not_made) +
                             system_error_text(static_cast<unsigned long>(requested)));
  return {};
}

platform::Result<> WebWindow::remake_view(ICoreWebView2Environment* environment) {
  if (destroyed_) return {};
  process_failures_.reset();
  components_.clear();
  release_view();
  if (controller_) controller_->Close();
  controller_.reset();
  view_.reset();
  frames_.clear();
  ready_ = false;
  scripts_pending_ = 0;
  refused_navigation_.reset();
  navigation_address_.clear();
  load_reported_ = false;
  // Back where the page was, not where the window started.
  if (committed_address_) definition_.url = *committed_address_;
  environment_ = ComPtr<ICoreWebView2Environment>(environment);
  return request_view();
}

void WebWindow::release_view() {
  if (workers_ != nullptr && view_) workers_->view_gone(view_.get());
}

void WebWindow::view_closed_for_good() {
  // Requests wait for the next view; downloads of this one end here, and
  // so does what its documents sent that is still to be read.
  release_view();
  top_document_ = ++last_document_;
  frames_.clear();
  ready_ = false;
  downloads_->abandon();
  listener_->engine_ended(definition_.label);
}

UINT WebWindow::dpi() const {
  const UINT value = GetDpiForWindow(window_);
  return value != 0 ? value : USER_DEFAULT_SCREEN_DPI;
}

HRESULT WebWindow::controller_ready(HRESULT result, ICoreWebView2Controller* controller) {
  if (destroyed_ || window_ == nullptr) return S_OK;
  if (FAILED(result) || controller == nullptr) return S_OK;  // the window stays without a page
  controller_ = ComPtr<ICoreWebView2Controller>(controller);
  if (FAILED(controller_->get_CoreWebView2(view_.put())) || !view_) return S_OK;
  fit_view();
  controller_->put_IsVisible(TRUE);
  const ViewContext context{.window = window_,
                            .controller = controller_.get(),
                            .view = view_.get(),
                            .environment = environment_.get(),
                            .manifest = manifest_,
                            .definition = &definition_,
                            .developer_tools = developer_tools_,
                            .events = this,
                            .download_hook = [this]() -> platform::DownloadHook* {
                              return definition_.download ? &definition_.download : nullptr;
                            },
                            .downloads = downloads_,
                            .workers = workers_};
  for (WindowComponentMaker make : components) {
    platform::Result<std::unique_ptr<WindowComponent>> made = make(context);
    if (!made) return view_failed(made.error());
    components_.push_back(std::move(*made));
  }
  process_failures_ = ProcessFailures::attach(
      view_.get(), *ui_,
      {.reload_address = [this] { return committed_address_.value_or(web_view_address(definition_.url)); },
       .browser_process_exited = [this] { view_closed_for_good(); },
       .owner = window_});
  register_scripts();
  return S_OK;
}

HRESULT WebWindow::view_failed(const std::string& text) {
  // No page loads in a view that lacks what keeps it safe.
  components_.clear();
  release_view();
  controller_->Close();
  controller_.reset();
  view_.reset();
  listener_->view_failed(definition_.label, text);
  return S_OK;
}

void WebWindow::web_message(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) {
  answer_later(args, sender, Sender::top_document, [target = ComPtr<ICoreWebView2>(sender)](const std::wstring& reply) {
    target->PostWebMessageAsJson(reply.c_str());
  });
}

void WebWindow::page_closes_window() { listener_->page_closes_window(definition_.label); }

void WebWindow::frame_created(ICoreWebView2Frame* frame) {
  frames_.emplace(frame, Frame{.frame = ComPtr<ICoreWebView2Frame>(frame), .document = ++last_document_});
  EventRegistrationToken token{};
  frame->add_Destroyed(PELIKENT_CALLBACK(ICoreWebView2FrameDestroyedEventHandler,
                                         [this](ICoreWebView2Frame* sender, IUnknown*) {
                                           bridge_.sender_gone(sender);
                                           frames_.erase(sender);
                                           return S_OK;
                                         })
                           .get(),
                       &token);
  // Each frame's messages come with that frame's own document address.
  if (auto frame2 = ComPtr<ICoreWebView2Frame>(frame).query<ICoreWebView2Frame2>(IID_ICoreWebView2Frame2)) {
    // The frame leaves its document: its calls in parts cannot end there.
    // The view's FrameNavigationStarting handlers run first on the same
    // args, so a navigation refused there (a local page) keeps them. The
    // document itself stays until the new one replaces it (a navigation
    // may still end as a download), so what it sends meanwhile is answered.
    frame2->add_NavigationStarting(
        PELIKENT_CALLBACK(ICoreWebView2FrameNavigationStartingEventHandler,
                          [this](ICoreWebView2Frame* sender, ICoreWebView2NavigationStartingEventArgs* args) {
                            BOOL cancelled = FALSE;
                            if (SUCCEEDED(args->get_Cancel(&cancelled)) && !cancelled) bridge_.sender_gone(sender);
                            return S_OK;
                          })
            .get(),
        &token);
    // The frame's document is replaced: its calls in parts are gone with
    // it, and what it sent that is still to be read.
    frame2->add_ContentLoading(
        PELIKENT_CALLBACK(ICoreWebView2FrameContentLoadingEventHandler,
                          [this](ICoreWebView2Frame* sender, ICoreWebView2ContentLoadingEventArgs*) {
                            frame_document_gone(sender);
                            return S_OK;
                          })
            .get(),
        &token);
    frame2->add_WebMessageReceived(
        PELIKENT_CALLBACK(
            ICoreWebView2FrameWebMessageReceivedEventHandler,
            [this](ICoreWebView2Frame* sender, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
              auto target = ComPtr<ICoreWebView2Frame>(sender).query<ICoreWebView2Frame2>(IID_ICoreWebView2Frame2);
              answer_later(args, sender, Sender::frame, [target](const std::wstring& reply) {
                if (target) target->PostWebMessageAsJson(reply.c_str());
              });
              return S_OK;
            })
            .get(),
        &token);
  }
  // Frames inside frames.
  if (auto frame7 = ComPtr<ICoreWebView2Frame>(frame).query<ICoreWebView2Frame7>(IID_ICoreWebView2Frame7))
    frame7->add_FrameCreated(PELIKENT_CALLBACK(ICoreWebView2FrameChildFrameCreatedEventHandler,
                                               [this](ICoreWebView2Frame*, ICoreWebView2FrameCreatedEventArgs* args) {
                                                 ComPtr<ICoreWebView2Frame> child;
                                                 if (SUCCEEDED(args->get_Frame(child.put())) && child)
                                                   frame_created(child.get());
                                                 return S_OK;
                                               })
                                 .get(),
                             &token);
}

void WebWindow::frame_document_gone(ICoreWebView2Frame* frame) {
  if (const auto found = frames_.find(frame); found != frames_.end()) found->second.document = ++last_document_;
  bridge_.sender_gone(frame);
}

std::optional<std::uint64_t> WebWindow::document_of(const void* sender, Sender kind) const {
  if (kind == Sender::top_document) return top_document_;
  const auto found = frames_.find(static_cast<ICoreWebView2Frame*>(const_cast<void*>(sender)));
  if (found == frames_.end()) return std::nullopt;
  return found->second.document;
}

void WebWindow::answer_later(ICoreWebView2WebMessageReceivedEventArgs* args, const void* sender, Sender kind,
                             std::function<void(const std::wstring&)> reply) {
  // The engine's own copy of the text, judged before any of it is copied;
  // it is the program's to free, so it may wait for the loop.
  auto text = std::make_shared<EngineString>();
  if (FAILED(args->TryGetWebMessageAsString(text->put()))) return;
  std::string source = engine_text(args, &ICoreWebView2WebMessageReceivedEventArgs::get_Source);
  const std::optional<std::uint64_t> document = document_of(sender, kind);
  if (!document) return;
  // A command may hand a file to another program or open a dialog; none of
  // that inside the engine's handler. Its reply still follows its end.
  ui_->later([this, alive = std::weak_ptr<int>(alive_), text, source = std::move(source), sender, kind, document,
              reply = std::move(reply)] {
    if (alive.expired() || destroyed_) return;
    // Its document left meanwhile: what it sent went with it.
    if (document_of(sender, kind) != document) return;
    std::optional<std::string> answer = bridge_.answer(sender, kind, source, text->view());
    if (answer) reply(wide(*answer));
  });
}

void WebWindow::register_scripts() {
  scripts_pending_ = scripts_.size();
  if (scripts_pending_ == 0) return script_registered();
  ++scripts_pending_;  // held until every request is made
  for (const std::string& script : scripts_) {
    const HRESULT asked = view_->AddScriptToExecuteOnDocumentCreated(
        wide(script).c_str(), PELIKENT_CALLBACK(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                                                [this, request = std::weak_ptr(view_request_)](HRESULT, LPCWSTR) {
                                                  if (!request.expired()) script_registered();
                                                  return S_OK;
                                                })
                                  .get());
    if (FAILED(asked)) script_registered();
  }
  script_registered();
}

void WebWindow::script_registered() {
  if (scripts_pending_ > 0 && --scripts_pending_ > 0) return;
  if (ready_ || destroyed_) return;
  ready_ = true;
  view_->Navigate(wide(web_view_address(definition_.url)).c_str());
  // Here inside the engine's completion: what waited (a print dialog, a
  // script) runs from the loop once it has returned, in order.
  while (!waiting_.empty()) {
    ui_->later([alive = std::weak_ptr<int>(alive_), action = std::move(waiting_.front())] {
      if (!alive.expired()) action();
    });
    waiting_.pop_front();
  }
}

void WebWindow::when_ready(std::function<void()> action) {
  if (ready_)
    action();
  else
    waiting_.push_back(std::move(action));
}

void WebWindow::fit_view() {
  if (!controller_) return;
  RECT client{};
  GetClientRect(window_, &client);
  controller_->put_Bounds(client);
}

// --- navigation and page loads ------------------------------------------------

HRESULT WebWindow::navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
  // Top level only (frames raise FrameNavigationStarting, left alone), and
  // before the request is sent.
  const std::string address = engine_text(args, &ICoreWebView2NavigationStartingEventArgs::get_Uri);
  UINT64 id = 0;
  args->get_NavigationId(&id);
  BOOL user_initiated = FALSE;
  if (FAILED(args->get_IsUserInitiated(&user_initiated))) user_initiated = FALSE;
  if (!hand_off_.judge(&definition_.navigation, address, user_initiated != FALSE)) {
    args->put_Cancel(TRUE);
    refused_navigation_ = id;
    return S_OK;
  }
  navigation_address_ = address;
  load_reported_ = false;
  return S_OK;
}

HRESULT WebWindow::content_loading() {
  // A new top-level document: the old ones' calls in parts are gone with
  // them, and what they sent that is still to be read.
  top_document_ = ++last_document_;
  for (auto& [pointer, frame] : frames_) frame.document = ++last_document_;
  bridge_.documents_gone();
  hand_off_.document_committed();
  const std::string address = source_of(view_.get());
  committed_address_ = address;
  if (load_reported_) return S_OK;
  load_reported_ = true;
  report_page_load(platform::LoadPhase::started, address);
  return S_OK;
}

HRESULT WebWindow::launching_external(ICoreWebView2LaunchingExternalUriSchemeEventArgs* args) {
  const std::string address = engine_text(args, &ICoreWebView2LaunchingExternalUriSchemeEventArgs::get_Uri);
  if (!hand_off_.may_launch(address)) return args->put_Cancel(TRUE);
  return S_OK;  // the engine asks the user, as for a link in a browser
}

HRESULT WebWindow::navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) {
  hand_off_.navigation_ended();
  UINT64 id = 0;
  args->get_NavigationId(&id);
  if (refused_navigation_ && *refused_navigation_ == id) {
    refused_navigation_.reset();
    return S_OK;  // the page on screen stays; nothing to report
  }
  BOOL success = FALSE;
  args->get_IsSuccess(&success);
  const std::string address = success || navigation_address_.empty() ? source_of(view_.get()) : navigation_address_;
  if (!load_reported_) report_page_load(platform::LoadPhase::started, address);
  load_reported_ = false;
  report_page_load(platform::LoadPhase::finished, address);
  return S_OK;
}

void WebWindow::report_page_load(platform::LoadPhase phase, const std::string& url) {
  if (definition_.page_load) definition_.page_load(phase, url);
  listener_->page_load(definition_.label, phase, url);
}

// --- requests ----------------------------------------------------------------------

void WebWindow::show() {
  ShowWindow(window_, definition_.focus ? SW_SHOW : SW_SHOWNA);
  if (definition_.focus) focus();
}

void WebWindow::hide() { ShowWindow(window_, SW_HIDE); }

void WebWindow::unminimize() {
  if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
}

void WebWindow::focus() {
  // Focus does not show a hidden window; show() does.
  if (!IsWindowVisible(window_)) return;
  SetForegroundWindow(window_);
  if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void WebWindow::request_close() {
  if (!close_requested()) DestroyWindow(window_);
}

void WebWindow::eval(const std::string& script) {
  when_ready([this, script] { view_->ExecuteScript(wide(script).c_str(), nullptr); });
}

platform::Result<> WebWindow::print_available() const {
  if (!ready_ || !view_) return platform::failure("the page of window \"" + definition_.label + "\" is not loaded yet");
  // An older runtime has no print dialog to ask for: the page prints by itself.
  if (!view_.query<ICoreWebView2_16>(IID_ICoreWebView2_16))
    return platform::failure("the web view engine has no print dialog (WebView2 Runtime too old)");
  return {};
}

platform::Result<> WebWindow::print_now() {
  if (platform::Result<> available = print_available(); !available) return available;
  // The system's own print dialog, as the seam asks, not the engine's preview.
  // When the call fails nothing appears, so the caller must hear of it.
  const HRESULT shown =
      view_.query<ICoreWebView2_16>(IID_ICoreWebView2_16)->ShowPrintUI(COREWEBVIEW2_PRINT_DIALOG_KIND_SYSTEM);
  if (FAILED(shown))
    return platform::failure("the print dialog could not be opened: " +
                             system_error_text(static_cast<unsigned long>(shown)));
  return {};
}

void WebWindow::print() {
  when_ready([this] { (void)print_now(); });
}

platform::WindowInfo WebWindow::info() const {
  platform::WindowInfo info;
  const int length = GetWindowTextLengthW(window_);
  std::wstring title(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(window_, title.data(), length + 1);
  title.resize(static_cast<std::size_t>(length));
  info.title = utf8(title);
  const UINT window_dpi = dpi();
  RECT client{};
  GetClientRect(window_, &client);
  info.inner_size = {logical(client.right - client.left, window_dpi), logical(client.bottom - client.top, window_dpi)};
  RECT outer{};
  GetWindowRect(window_, &outer);
  info.outer_size = {logical(outer.right - outer.left, window_dpi), logical(outer.bottom - outer.top, window_dpi)};
  info.x = outer.left;
  info.y = outer.top;
  info.visible = IsWindowVisible(window_) != FALSE;
  info.focused = GetForegroundWindow() == window_;
  info.minimized = IsIconic(window_) != FALSE;
  info.maximized = IsZoomed(window_) != FALSE;
  info.decorated = definition_.decorations;
  info.resizable = (GetWindowLongW(window_, GWL_STYLE) & WS_THICKFRAME) != 0;
  info.scale_factor = static_cast<double>(window_dpi) / USER_DEFAULT_SCREEN_DPI;
  return info;
}

// --- window messages -------------------------------------------------------------

bool WebWindow::close_requested() {
  platform::WindowEvent event{.kind = platform::WindowEventKind::close_requested};
  listener_->window_event(definition_.label, event);
  return event.close_prevented;
}

LRESULT CALLBACK WebWindow::procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  auto* self = reinterpret_cast<WebWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, w, l);
  return self->handle(message, w, l);
}

LRESULT WebWindow::handle(UINT message, WPARAM w, LPARAM l) {
  for (const auto& component : components_) component->window_message(message, w, l);
  switch (message) {
    case WM_SIZE: fit_view(); return 0;
    case WM_GETMINMAXINFO:
      if (definition_.min_inner_size) {
        // Never more than the monitor holds: such a window could not be
        // maximised, nor open whole.
        const SIZE least = fitted(outer_size(styles_, *definition_.min_inner_size, dpi()), work_area_of(window_));
        auto* limits = reinterpret_cast<MINMAXINFO*>(l);
        limits->ptMinTrackSize = {least.cx, least.cy};
      }
      return 0;
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(l);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_ACTIVATE: {
      platform::WindowEvent event{.kind = LOWORD(w) == WA_INACTIVE ? platform::WindowEventKind::unfocused
                                                                   : platform::WindowEventKind::focused};
      listener_->window_event(definition_.label, event);
      break;
    }
    case WM_CLOSE: request_close(); return 0;
    case WM_DESTROY: {
      destroyed_ = true;
      view_request_.reset();
      process_failures_.reset();
      alive_.reset();
      components_.clear();
      release_view();
      if (controller_) controller_->Close();
      controller_.reset();
      view_.reset();
      frames_.clear();
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      const std::string label = definition_.label;
      listener_->window_destroyed(label);  // may delete `this`: nothing after this
      return 0;
    }
    default: break;
  }
  return DefWindowProcW(window_, message, w, l);
}

}  // namespace pelikent::windows
