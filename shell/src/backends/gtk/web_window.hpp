// One window of the program: a GtkWindow holding one WebKitWebView, built
// from a WindowDefinition. UI thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "backends/shared/crash_recovery.hpp"
#include "backends/shared/window_listener.hpp"
#include "platform/platform.hpp"
#include "top_level_navigation.hpp"

namespace pelikent::gtk {

// What a window reports to the application.
using WindowListener = shared::WindowListener;

// Everything a new window shares with the others.
struct WindowSetting {
  GtkApplication* application = nullptr;
  WebKitWebContext* context = nullptr;
  const std::vector<std::string>* platform_scripts = nullptr;
  const std::vector<platform::Plugin>* plugins = nullptr;
  bool global_page_api = true;
  WindowListener* listener = nullptr;
};

class WebWindow {
 public:
  static platform::Result<std::unique_ptr<WebWindow>> create(const WindowSetting& setting,
                                                             platform::WindowDefinition definition);
  ~WebWindow();
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  const std::string& label() const { return definition_.label; }
  WebKitWebView* view() const { return view_; }
  platform::DownloadHook* download_hook() { return definition_.download ? &definition_.download : nullptr; }
  // A download of this view, judged by its hook: what only this window
  // knows (top level or frame, a gesture) is filled in first.
  void judge_download(platform::DownloadEvent& event);
  // The id of the view's page in its web process (webkit_web_page_get_id there).
  guint64 page_id() const { return webkit_web_view_get_page_id(view_); }
  // The web process is about to send a top-level request of this window.
  bool allows_top_level_request(std::string_view address);

  void show();
  void hide();
  void unminimize();
  // With the activation token of the launch or click that asks for it, if any.
  void focus(const std::string& activation_token = {});
  // As the window manager's close button: the close-request event first,
  // which may keep the window.
  void request_close();
  void eval(const std::string& script);
  platform::WindowInfo info() const;

 private:
  WebWindow(const WindowSetting& setting, platform::WindowDefinition definition);
  void build(const WindowSetting& setting);
  void connect_signals();
  void report_page_load(platform::LoadPhase phase, const std::string& url);
  bool close_requested();  // true: kept

  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static void on_show(GtkWidget*, gpointer self);
  static void on_hide(GtkWidget*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static gboolean on_user_input(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer self);
  static void on_page_close(WebKitWebView*, gpointer self);
  static gboolean on_authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  static gboolean reload_after_crash(gpointer self);
  // The web process stops answering, or answers again.
  static void on_responsiveness(GObject*, GParamSpec*, gpointer self);
  static void on_hang_answer(GtkDialog*, gint response, gpointer self);
  void close_hang_question();

  platform::WindowDefinition definition_;
  WindowListener* listener_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  TopLevelNavigation navigation_;
  bool destroyed_ = false;
  // The current main-frame load: reported as started once its address is
  // known (commit, or failure before it), finished with the address it ended on.
  bool load_reported_ = false;
  // Its web process ended before it finished: reported finished then, so a
  // later finish from the engine is not reported again.
  bool load_ended_with_process_ = false;
  std::optional<std::string> failed_uri_;
  // The address of the last document that committed: what a crashed view
  // shows again.
  std::optional<std::string> committed_uri_;
  shared::CrashRecovery crash_recovery_;
  guint reload_source_ = 0;  // a reload after a crash, waiting for the loop
  // Whether to wait for a hung page or load it again: asked while it hangs,
  // closed when it answers again.
  GtkWidget* hang_question_ = nullptr;
};

}  // namespace pelikent::gtk
