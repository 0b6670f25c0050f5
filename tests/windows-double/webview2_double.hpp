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
};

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

  // Every web view made, in creation order.
  std::vector<windows::ComPtr<DoubleWebView>> views;
  // By the title its window had when the view was made.
  DoubleWebView* view_titled(const std::string& title) const;

  // Runs `task` from the message loop, after what is queued.
  void later(std::function<void()> task);

  // Calls the glue made, in order, across all views ("ShowPrintUI main",
  // "PostWebMessageAsJson main", ...), for tests of what comes first.
  std::vector<std::string> log;
};

class DoubleFrame final : public Stub_ICoreWebView2Frame7 {
 public:
  DoubleFrame(DoubleWebView& view, std::wstring source);
  // The frame's document posts the string `text` through window.chrome.webview.
  void post_from_page(const std::wstring& text);
  // ... or a value of another kind, as the engine's JSON of it.
  void post_json_from_page(std::wstring json);
  // The frame's document is replaced by one at `source`.
  void navigate(std::wstring source);
  // A frame inside this one.
  DoubleFrame* create_child(std::wstring source);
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
};

class DoubleDownload final : public Stub_ICoreWebView2DownloadOperation {
 public:
  explicit DoubleDownload(std::wstring uri) : uri_(std::move(uri)) {}
  // The engine ends the download: completed (the file written at the
  // path the glue chose) or interrupted.
  void finish(COREWEBVIEW2_DOWNLOAD_STATE state, const std::string& content = "");
  std::wstring result_file_path;
  bool has_state_handler() const { return static_cast<bool>(state_handler_); }

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_DOWNLOAD_STATE* state) override;
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override;
  HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler* handler,
                                             EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken token) override;

 private:
  std::wstring uri_;
  COREWEBVIEW2_DOWNLOAD_STATE state_ = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  windows::ComPtr<ICoreWebView2StateChangedEventHandler> state_handler_;
};

// What a download start looked like after the glue had handled it.
struct DownloadStart {
  bool handled = false;
  std::wstring result_file_path;
  windows::ComPtr<DoubleDownload> operation;
};

class DoubleWebView final : public Stub_ICoreWebView2_16 {
 public:
  explicit DoubleWebView(HWND parent);
  HWND parent() const { return parent_; }
  const std::string& title() const { return title_; }

  // The page (or the user) navigates the top-level document: NavigationStarting
  // first; unless the glue cancels it, the document commits and completes.
  // Returns false when the glue cancelled it.
  bool navigate_from_page(const std::wstring& uri);
  // A navigation that starts and then fails (an address that cannot be reached).
  void fail_navigation(const std::wstring& uri);
  // target=_blank or window.open: true when the glue handled it.
  bool request_new_window(const std::wstring& uri);
  // The top-level document posts the string `text`.
  void post_from_page(const std::wstring& text);
  // ... or a value of another kind, as the engine's JSON of it.
  void post_json_from_page(std::wstring json);
  // A frame appears in the top-level document.
  DoubleFrame* create_frame(std::wstring source);
  void frame_created(DoubleFrame* frame);
  ResourceAnswer request_resource(const std::wstring& uri);
  DownloadStart start_download(const std::wstring& uri, const std::wstring& proposed_path);
  void fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
  // The page calls window.close().
  void close_from_page();
  // `uri` answers with an authentication challenge. Returns whether the glue
  // cancelled it (else the engine asks the user).
  bool challenge(const std::wstring& uri);

  // What the glue did.
  std::vector<ScriptRegistration> scripts;
  std::vector<std::wstring> navigations;  // Navigate calls
  std::vector<std::size_t> scripts_completed_at_navigate;
  std::vector<std::wstring> executed_scripts;
  std::vector<std::wstring> posted_to_page;
  std::vector<std::wstring> resource_filters;
  std::optional<std::wstring> user_agent;
  int print_dialogs = 0;
  std::vector<COREWEBVIEW2_PRINT_DIALOG_KIND> print_dialog_kinds;
  std::wstring source;
  std::vector<windows::ComPtr<DoubleFrame>> frames;

  bool has_handler(const char* event) const;

  // ICoreWebView2
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                               EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                    EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                   EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                   EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                              EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                          COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
  // ICoreWebView2_4
  HRESULT STDMETHODCALLTYPE add_FrameCreated(ICoreWebView2FrameCreatedEventHandler* handler,
                                             EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                                 EventRegistrationToken* token) override;
  // ICoreWebView2_10
  HRESULT STDMETHODCALLTYPE add_BasicAuthenticationRequested(ICoreWebView2BasicAuthenticationRequestedEventHandler* handler,
                                                             EventRegistrationToken* token) override;
  // ICoreWebView2_16
  HRESULT STDMETHODCALLTYPE ShowPrintUI(COREWEBVIEW2_PRINT_DIALOG_KIND kind) override;

  const std::string& label_for_log() const { return title_; }

 private:
  HWND parent_;
  std::string title_;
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
};

}  // namespace pelikent::webview2_double
