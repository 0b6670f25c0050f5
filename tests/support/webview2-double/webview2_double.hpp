// A double of the WebView2 engine for the Windows backend's tests. It stands
// where WebView2Loader.dll stands (engine_entry), so the backend's real glue
// runs against it: environment, controllers, web views, frames, event args
// and downloads are COM objects built on stubs generated from the SDK's
// header. What a test does not model fails with E_NOTIMPL.
//
// Like the engine, the double completes the environment, the controllers,
// script registrations and navigations asynchronously, from the message
// loop of the UI thread. Tests raise the engine's events themselves
// (a page navigating, a frame posting a message, a download starting) and
// read back what the glue did with them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "com_ptr.hpp"
#include "webview2_stubs.hpp"

namespace pelikent::webview2_double {

class DoubleWebView;
class DoubleFrame;
class DoubleDownload;

// What the engine answered a resource request with.
struct ResourceAnswer {
  bool answered = false;
  int status = 0;
  std::wstring headers;
  std::string body;
  // No handler answered it (or none was asked): the engine fetched it from
  // the network, where http://*.localhost is the loopback address.
  bool reached_network = false;
};

// Where a resource request comes from, for the filters that route it.
struct RequestFrom {
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source = COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT;
  // A document of an iframe whose origin is not the top document's.
  bool cross_origin_frame = false;
  // The request's Origin and Referer headers as the engine sets them (page
  // script sets neither: both are forbidden header names of fetch);
  // nothing: not sent.
  std::optional<std::wstring> origin;
  std::optional<std::wstring> referrer;
};

// A worker's request as the engine raised it: the view it chose and what
// the handler there answered.
struct WorkerRequest {
  DoubleWebView* raised_on = nullptr;
  ResourceAnswer answer;
};

// One filter the glue added, with the source kinds it asked for (none: the
// older two-argument filter).
struct ResourceFilter {
  std::wstring uri;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL;
  std::optional<COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS> source_kinds;
};

// A frame whose renderer ended, as ICoreWebView2FrameInfo names it.
struct FailedFrame {
  std::wstring name;
  std::wstring source;
};

// Completions a test can hold back (Engine::hold), to deliver them after the
// window that asked for them is gone. Holding script results also plays a
// hung renderer: ExecuteScript's completion comes once the script has run
// ("the handler is invoked with the result"), and a renderer that is
// RENDER_PROCESS_UNRESPONSIVE runs none until it recovers (release()).
enum class Completion { controller, script_registration, script_result };

// One script registration of a view, in call order.
struct ScriptRegistration {
  std::string text;
  bool completed = false;
};

class Engine {
 public:
  // The engine of the current test; made fresh by reset().
  static Engine& current();
  static void reset();

  // The environment's creation: what the loader answers.
  HRESULT environment_result = S_OK;
  // What the glue asked for.
  std::optional<std::wstring> user_data_folder;
  std::optional<std::wstring> target_compatible_browser_version;
  // ICoreWebView2EnvironmentOptions::get_Language, read as the engine reads
  // it at creation: the language of its own texts (empty: the system's).
  std::optional<std::wstring> language;

  // Whether the runtime offers ICoreWebView2_16 (the print dialog, from SDK
  // 1.0.1518.46 on): an older one answers E_NOINTERFACE to the query.
  bool offers_print_dialog = true;
  // ShowPrintUI fails (E_FAIL: the documentation names no code), and no
  // dialog appears: "when the query or the call fails, nothing appears"
  // (ICoreWebView2_16::ShowPrintUI returns an HRESULT; platform-notes). The
  // call is logged as "ShowPrintUI failed <label>".
  bool print_dialog_fails = false;

  // Every web view made, in creation order.
  std::vector<windows::ComPtr<DoubleWebView>> views;
  // By the title its window had when the view was made.
  DoubleWebView* view_titled(const std::string& title) const;

  // Runs `task` from the message loop, after what is queued.
  void later(std::function<void()> task);
  // A completion of `kind`: held back while the test holds that kind, else
  // from the loop as `later`.
  void complete(Completion kind, std::function<void()> task);
  // From now on completions of `kind` wait for release().
  void hold(Completion kind);
  // Stops holding; every held completion runs from the loop, in order.
  void release();
  std::size_t held() const { return held_.size(); }
  // What ExecuteScript's completion hands back (the script's result as
  // JSON); the double runs no script.
  std::wstring script_result = L"null";
  // The runtime offers ICoreWebView2ProcessFailedEventArgs2 (1.0.818.41).
  bool offers_frame_infos = true;
  // How many of the host's completion handlers are running now (calls the
  // glue makes from inside one are made inside the engine's call).
  int completions_running = 0;

  // Environments made so far (CreateCoreWebView2EnvironmentWithOptions
  // answered with one).
  int environments_made = 0;
  // The runtime offers ICoreWebView2_22 (filters by request source kind);
  // an older one answers E_NOINTERFACE for it.
  bool offers_source_kinds = true;
  // The engine's browser process ends: every view still open is told with
  // ProcessFailed (BROWSER_PROCESS_EXITED) and closed for good.
  void end_browser_process();
  // A newer runtime is installed: every environment's
  // NewBrowserVersionAvailable is raised. "To use the newer version of the
  // browser you must create a new environment and WebView"; until then the
  // old browser process keeps running and its views keep working.
  void new_browser_version();
  // The runtime's version (0 at first, one more at each new_browser_version)
  // and the version each environment was made on, in order.
  int runtime_version = 0;
  std::vector<int> environment_versions;

  // Navigations wait until a test finishes them (finish_held_navigations),
  // as a page that is still loading: the engine completes Navigate
  // asynchronously, raising NavigationCompleted whenever the page is done
  // (ICoreWebView2::Navigate, "Navigation events" in the WebView2
  // documentation). The whole program driven from outside sets it.
  bool hold_navigations = false;

  // A shared or service worker requests `uri`. "Worker requests may be
  // raised for any CoreWebView2 that has appropriate filters" (the
  // reference on source kinds, ICoreWebView2_22): not for the worker's own
  // window, but for one of the open views whose filters match, here
  // `preferred` when it is one of them (a test plays the engine's choice),
  // else the first. None matching: the request goes to the network.
  WorkerRequest request_from_worker(const std::wstring& uri, RequestFrom from, DoubleWebView* preferred = nullptr);

  // The schemes that programs registered with the system (ms-calculator,
  // msteams...): a navigation to one of them raises
  // LaunchingExternalUriScheme (ICoreWebView2_18).
  std::vector<std::wstring> registered_schemes = {L"ms-calculator", L"msteams"};
  // External launches the engine carried out: the address, after its own
  // dialog ("The LaunchingExternalUriScheme event handler may suppress the
  // default dialog or replace the default dialog with a custom dialog"; not
  // cancelled, the engine shows it and launches the program).
  std::vector<std::wstring> external_launches;
  bool is_registered_scheme(const std::wstring& uri) const;
  // A test control, not the engine's: the view's registrations named here
  // fail with E_FAIL, as any of the engine's add_ (and filter) calls may
  // fail, each returning an HRESULT. Names are the events' own
  // ("NavigationStarting", "DownloadStarting", ...) and
  // "AddWebResourceRequestedFilter" for both filter calls.
  std::set<std::string> failing_registrations;
  HRESULT registration_result(const char* name) const { return failing_registrations.contains(name) ? E_FAIL : S_OK; }

  // Calls the glue made, in order, across all views ("ShowPrintUI main",
  // "PostWebMessageAsJson main", ...), for tests of what comes first.
  std::vector<std::string> log;

 private:
  std::vector<Completion> holding_;
  std::vector<std::function<void()>> held_;
};

class DoubleFrame final : public Stub_ICoreWebView2Frame7 {
 public:
  DoubleFrame(DoubleWebView& view, std::wstring source);
  // The frame's document posts the string `text` through window.chrome.webview.
  void post_from_page(const std::wstring& text);
  // ... or a value of another kind, as the engine's JSON of it.
  void post_json_from_page(std::wstring json);
  // A frame inside this one.
  DoubleFrame* create_child(std::wstring source);
  // The frame's document navigates: the view's FrameNavigationStarting
  // first, then the frame's own NavigationStarting on the same args.
  // Returns false when the glue cancelled it (the frame keeps its
  // document), else the frame's document is replaced by one at `uri`: the
  // frame's own ContentLoading (ICoreWebView2Frame2) is raised. An address
  // of a registered scheme replaces no document: the view's
  // LaunchingExternalUriScheme is raised (`user_gesture`: a click in the
  // frame), and it returns whether the engine launched the program.
  bool navigate(const std::wstring& uri, bool user_gesture = false);
  const std::wstring& source() const { return source_; }
  void destroy();
  const std::vector<std::wstring>& posted_to_page() const { return posted_; }
  bool has_message_handler() const { return static_cast<bool>(message_handler_); }

  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) override;
  HRESULT STDMETHODCALLTYPE add_Destroyed(ICoreWebView2FrameDestroyedEventHandler* handler,
                                          EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2FrameWebMessageReceivedEventHandler* handler,
                                                   EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2FrameContentLoadingEventHandler* handler,
                                               EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2FrameNavigationStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
  HRESULT STDMETHODCALLTYPE add_FrameCreated(ICoreWebView2FrameChildFrameCreatedEventHandler* handler,
                                             EventRegistrationToken* token) override;

 private:
  DoubleWebView& view_;
  std::wstring source_;
  std::vector<std::wstring> posted_;
  windows::ComPtr<ICoreWebView2FrameDestroyedEventHandler> destroyed_handler_;
  windows::ComPtr<ICoreWebView2FrameWebMessageReceivedEventHandler> message_handler_;
  windows::ComPtr<ICoreWebView2FrameChildFrameCreatedEventHandler> child_handler_;
  windows::ComPtr<ICoreWebView2FrameContentLoadingEventHandler> content_loading_handler_;
  windows::ComPtr<ICoreWebView2FrameNavigationStartingEventHandler> navigation_starting_handler_;
};

class DoubleDownload final : public Stub_ICoreWebView2DownloadOperation {
 public:
  DoubleDownload(std::wstring uri, std::wstring content_disposition)
      : uri_(std::move(uri)), content_disposition_(std::move(content_disposition)) {}
  // The engine ends the download: completed (the file written at the
  // path the glue chose) or interrupted.
  void finish(COREWEBVIEW2_DOWNLOAD_STATE state, const std::string& content = "");
  std::wstring result_file_path;
  bool has_state_handler() const { return static_cast<bool>(state_handler_); }
  // The engine interrupts the download: the state INTERRUPTED ("the
  // connection with the file host was broken"), `reason` as
  // get_InterruptReason answers it and `can_resume` as get_CanResume
  // ("Returns true if an interrupted download can be resumed"), and
  // StateChanged raised. For SERVER_NO_RANGE, FILE_HASH_MISMATCH and
  // FILE_TOO_SHORT the download "may automatically resume without you
  // calling any methods" (CanResume, CoreWebView2DownloadOperation
  // reference): resume_by_itself() plays that.
  void interrupt(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason, bool can_resume);
  // "Once resumed, the download state is in progress"
  // (COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED): IN_PROGRESS again, the
  // reason NONE, StateChanged raised.
  void resume_by_itself();
  // Cancel calls and Resume calls the glue made.
  int cancels = 0;
  int resumes = 0;

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_DOWNLOAD_STATE* state) override;
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override;
  // The response's Content-Disposition header as it came (empty: none).
  HRESULT STDMETHODCALLTYPE get_ContentDisposition(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler* handler,
                                             EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON* reason) override;
  HRESULT STDMETHODCALLTYPE get_CanResume(BOOL* can_resume) override;
  // "Cancels the download": it ends INTERRUPTED with USER_CANCELED ("The
  // user canceled the download", COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON)
  // and cannot resume; StateChanged comes from the loop, after the call.
  // A download that has completed stays as it is.
  HRESULT STDMETHODCALLTYPE Cancel() override;
  // "Resumes a paused download. May also resume a download that was
  // interrupted for another reason if CanResume returns true": otherwise
  // it fails (E_FAIL here; the reference names no code) and nothing changes.
  HRESULT STDMETHODCALLTYPE Resume() override;

 private:
  void raise_state_changed();
  COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason_ = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
  bool can_resume_ = false;
  std::wstring uri_;
  std::wstring content_disposition_;
  COREWEBVIEW2_DOWNLOAD_STATE state_ = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  windows::ComPtr<ICoreWebView2StateChangedEventHandler> state_handler_;
};

// One item of the engine's context menu as ContextMenuRequested offers it.
struct MenuEntry {
  std::wstring name;  // ICoreWebView2ContextMenuItem::get_Name
  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
  bool operator==(const MenuEntry&) const = default;
};

// The engine's menu for a right click on a link in a page, by the items'
// documented names (get_Name: "the English label of the menu item in lower
// camel case", such as "saveAs", "copyImage", "openLinkInNewWindow";
// a later runtime adds items of its own).
std::vector<MenuEntry> link_context_menu();

// What a download start looked like after the glue had handled it.
struct DownloadStart {
  bool handled = false;
  // The glue cancelled it: "the download is not saved, no dialog is shown,
  // and the state is changed to COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED"
  // (ICoreWebView2_4::add_DownloadStarting).
  bool cancelled = false;
  std::wstring result_file_path;
  windows::ComPtr<DoubleDownload> operation;
};

class DoubleWebView final : public Stub_ICoreWebView2_22 {
 public:
  explicit DoubleWebView(HWND parent);
  HWND parent() const { return parent_; }
  const std::string& title() const { return title_; }

  // Who started a navigation, as NavigationStarting's IsUserInitiated tells
  // it: the user (a click, a key; and every navigation asked for through the
  // engine's own API, Navigate or Reload, which the documentation counts as
  // the user's) or the page's script by itself.
  enum class Initiator { page_script, user };
  // The page (or the user) navigates the top-level document: NavigationStarting
  // first; unless the glue cancels it, the document commits and completes.
  // Returns false when the glue cancelled it. An address of a registered
  // scheme commits nothing: LaunchingExternalUriScheme comes after
  // NavigationStarting, and NavigationCompleted follows "regardless of
  // whether the Cancel property is set" (ICoreWebView2_18); it returns
  // whether the engine launched the program.
  bool navigate_from_page(const std::wstring& uri, Initiator initiator = Initiator::page_script);
  // The navigations the glue asked for while they were held, in order, each
  // run as navigate_from_page. Returns how many there were.
  std::size_t finish_held_navigations();
  // A navigation that starts and then fails (an address that cannot be reached).
  void fail_navigation(const std::wstring& uri, Initiator initiator = Initiator::page_script);
  // target=_blank or window.open: true when the glue handled it.
  bool request_new_window(const std::wstring& uri);
  // The top-level document posts the string `text`.
  void post_from_page(const std::wstring& text);
  // ... or a value of another kind, as the engine's JSON of it.
  void post_json_from_page(std::wstring json);
  // A frame appears in the top-level document.
  DoubleFrame* create_frame(std::wstring source);
  void frame_created(DoubleFrame* frame);
  ResourceAnswer request_resource(const std::wstring& uri, RequestFrom from = {});
  // `engine_path` is the engine's own default ResultFilePath, its choice of
  // name in its default folder, which it numbers itself when the name is
  // taken there ("rapor (1).pdf"); `content_disposition` the response's header.
  DownloadStart start_download(const std::wstring& uri, const std::wstring& engine_path,
                               const std::wstring& content_disposition = L"");
  // The user right-clicks: ContextMenuRequested with `items`; what the menu
  // shows after the glue's handler.
  std::vector<MenuEntry> request_context_menu(std::vector<MenuEntry> items);
  void fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
  // The renderer of some frames ends (FRAME_RENDER_PROCESS_EXITED): the
  // top document stays, the frames show an error page; the args name them
  // (ICoreWebView2ProcessFailedEventArgs2::get_FrameInfosForFailedProcess).
  void fail_frame_process(std::vector<FailedFrame> frames);
  // The page calls window.close().
  void close_from_page();
  // `uri` answers with an authentication challenge. Returns whether the glue
  // cancelled it (else the engine asks the user).
  bool challenge(const std::wstring& uri);

  // What the glue did.
  std::vector<ScriptRegistration> scripts;
  std::vector<std::wstring> navigations;       // Navigate calls
  std::vector<std::wstring> held_navigations;  // waiting for the test (Engine::hold_navigations)
  std::vector<std::size_t> scripts_completed_at_navigate;
  std::vector<std::wstring> executed_scripts;
  std::vector<std::wstring> posted_to_page;
  // The filters' addresses, glob patterns "matched against the URI as a
  // whole string" (AddWebResourceRequestedFilter).
  std::vector<std::wstring> resource_filters;
  std::vector<ResourceFilter> filters;
  std::optional<std::wstring> user_agent;
  int print_dialogs = 0;
  std::vector<COREWEBVIEW2_PRINT_DIALOG_KIND> print_dialog_kinds;
  // ShowPrintUI called from inside a completion handler: modal UI there
  // "isn't supported" (the threading model, "Reentrancy"; completions are
  // the engine's calls into the host as events are).
  int print_dialogs_inside_completions = 0;
  std::wstring source;
  std::vector<windows::ComPtr<DoubleFrame>> frames;
  int reloads = 0;  // Reload calls
  // The view was closed (by the host, or by the browser process's end):
  // every method fails, no event is raised.
  bool closed() const { return closed_; }
  bool closed_by_host = false;
  void close();
  // What the host told the controller: MoveFocus calls (the engine does not
  // take the keyboard by itself when the host window is activated: the
  // host moves it, WebView2Feedback #1541, #2487), and
  // NotifyParentWindowPositionChanged calls ("needed for accessibility and
  // certain dialogs in WebView to work correctly", on WM_MOVE / WM_MOVING).
  std::vector<COREWEBVIEW2_MOVE_FOCUS_REASON> focus_moves;
  int position_notifications = 0;
  // ICoreWebView2Settings as put; both are on unless the host puts them off
  // (AreDevToolsEnabled, IsZoomControlEnabled: "The default value is TRUE").
  bool dev_tools_enabled = true;
  bool zoom_control_enabled = true;

  bool has_handler(const char* event) const;

  // ICoreWebView2
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                               EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                    EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                   EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                   EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                              EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                          COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
  // ICoreWebView2_4
  HRESULT STDMETHODCALLTYPE add_FrameCreated(ICoreWebView2FrameCreatedEventHandler* handler,
                                             EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_FrameCreated(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                                 EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken token) override;
  // ICoreWebView2_10
  HRESULT STDMETHODCALLTYPE add_BasicAuthenticationRequested(
      ICoreWebView2BasicAuthenticationRequestedEventHandler* handler, EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_BasicAuthenticationRequested(EventRegistrationToken token) override;
  // ICoreWebView2_11
  HRESULT STDMETHODCALLTYPE add_ContextMenuRequested(ICoreWebView2ContextMenuRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_ContextMenuRequested(EventRegistrationToken token) override;
  // ICoreWebView2_16
  HRESULT STDMETHODCALLTYPE ShowPrintUI(COREWEBVIEW2_PRINT_DIALOG_KIND kind) override;
  // ICoreWebView2_22
  HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilterWithRequestSourceKinds(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                                                      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  HRESULT STDMETHODCALLTYPE Reload() override;
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                        EventRegistrationToken* token) override;
  // ICoreWebView2_18
  HRESULT STDMETHODCALLTYPE add_LaunchingExternalUriScheme(ICoreWebView2LaunchingExternalUriSchemeEventHandler* handler,
                                                           EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_LaunchingExternalUriScheme(EventRegistrationToken token) override;
  // For the double's frames: FrameNavigationStarting's args, for the
  // frame's own NavigationStarting to share.
  windows::ComPtr<ICoreWebView2NavigationStartingEventArgs> frame_navigation_starting(const std::wstring& uri,
                                                                                      bool user_gesture);
  // LaunchingExternalUriScheme for `uri`, initiated from a document of
  // `initiating_origin`; true when the engine launched the program.
  bool launch_external(const std::wstring& uri, const std::wstring& initiating_origin, bool user_initiated);
  // Answers a request raised on this view (WebResourceRequested), if a
  // filter of it matches.
  ResourceAnswer raise_resource_request(const std::wstring& uri, const RequestFrom& from, bool& delivered);
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken token) override;
  // For the double's frames.
  bool frame_navigation_allowed(const std::wstring& uri);

  const std::string& label_for_log() const { return title_; }

 private:
  HWND parent_;
  std::string title_;
  bool closed_ = false;
  windows::ComPtr<ICoreWebView2NavigationStartingEventHandler> frame_navigation_starting_;
  std::uint64_t next_navigation_ = 1;
  windows::ComPtr<ICoreWebView2Settings> settings_;
  windows::ComPtr<ICoreWebView2NavigationStartingEventHandler> navigation_starting_;
  windows::ComPtr<ICoreWebView2ContentLoadingEventHandler> content_loading_;
  windows::ComPtr<ICoreWebView2NavigationCompletedEventHandler> navigation_completed_;
  windows::ComPtr<ICoreWebView2NewWindowRequestedEventHandler> new_window_;
  windows::ComPtr<ICoreWebView2WebMessageReceivedEventHandler> web_message_;
  windows::ComPtr<ICoreWebView2WindowCloseRequestedEventHandler> window_close_;
  windows::ComPtr<ICoreWebView2BasicAuthenticationRequestedEventHandler> authentication_;
  windows::ComPtr<ICoreWebView2ProcessFailedEventHandler> process_failed_;
  windows::ComPtr<ICoreWebView2WebResourceRequestedEventHandler> resource_requested_;
  windows::ComPtr<ICoreWebView2FrameCreatedEventHandler> frame_created_;
  windows::ComPtr<ICoreWebView2DownloadStartingEventHandler> download_starting_;
  windows::ComPtr<ICoreWebView2ContextMenuRequestedEventHandler> context_menu_requested_;
  windows::ComPtr<ICoreWebView2LaunchingExternalUriSchemeEventHandler> launching_external_;
};

}  // namespace pelikent::webview2_double
