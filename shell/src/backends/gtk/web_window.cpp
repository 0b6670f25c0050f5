#include "web_window.hpp"

#include <utility>

#include "authentication.hpp"
#include "backends/shared/developer_tools.hpp"
#include "c_callback_guard.hpp"
#include "context_menu.hpp"
#include "debug_log.hpp"
#include "local_scheme.hpp"
#include "navigation_channel.hpp"
#include "page_scripts.hpp"
#include "user_texts.hpp"

namespace pelikent::gtk {
namespace {

template <class Handler>
void connect(gpointer instance, const char* signal, Handler* handler, gpointer data) {
  g_signal_connect(instance, signal, reinterpret_cast<GCallback>(handler), data);
}

WebWindow& self_of(gpointer data) { return *static_cast<WebWindow*>(data); }

// The work area of the monitor a new window opens on: where the pointer is
// (GTK centres a new window there), else the primary one. Empty when none
// is known.
GdkRectangle work_area_for_new_window() {
  GdkRectangle work{};
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return work;
  GdkMonitor* monitor = nullptr;
  if (GdkSeat* seat = gdk_display_get_default_seat(display))
    if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) {
      int x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      monitor = gdk_display_get_monitor_at_point(display, x, y);
    }
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &work);
  return work;
}

std::string view_uri(WebKitWebView* view) {
  const gchar* uri = webkit_web_view_get_uri(view);
  return uri != nullptr ? uri : "";
}

bool debug_lines_shown() { return !g_log_writer_default_would_drop(G_LOG_LEVEL_DEBUG, G_LOG_DOMAIN); }

WebKitSettings* view_settings(const platform::WindowDefinition& definition) {
  WebKitSettings* settings = webkit_settings_new();
  if (definition.user_agent) webkit_settings_set_user_agent(settings, definition.user_agent->c_str());
  // The inspector, as on WebView2: a development build's only. (WebKitGTK
  // has no zoom keys of its own: nothing to put off.)
  webkit_settings_set_enable_developer_extras(settings, shared::developer_tools_enabled ? TRUE : FALSE);
  // With the debug lines on, the pages' console goes to the standard output
  // too: the panel shell script's "[masaüstü]" messages become visible.
  if (debug_lines_shown()) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  // The shell's own pages (splash, print) are small static documents that
  // must show at once. With accelerated compositing their first frame waits
  // for the web process's GL start-up: on a software rasteriser with a cold
  // shader cache about 1.5 s, longer than the splash window lives. Drawn
  // without it, the frame follows the load within a few tens of ms.
  if (is_local_page_address(web_view_address(definition.url)))
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

}  // namespace

platform::Result<std::unique_ptr<WebWindow>> WebWindow::create(const WindowSetting& setting,
                                                               platform::WindowDefinition definition) {
  // The definition is checked by the application (shared/window_registry.hpp).
  std::unique_ptr<WebWindow> window(new WebWindow(setting, std::move(definition)));
  window->build(setting);
  return window;
}

WebWindow::WebWindow(const WindowSetting& setting, platform::WindowDefinition definition)
    : definition_(std::move(definition)), listener_(setting.listener), navigation_(definition_.navigation) {}

WebWindow::~WebWindow() {
  if (reload_source_ != 0) g_source_remove(reload_source_);
  close_hang_question();
  if (destroyed_ || window_ == nullptr) return;
  // The program is ending: no more events from this window.
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(GTK_WIDGET(window_));
}

void WebWindow::build(const WindowSetting& setting) {
  WebKitUserContentManager* scripts =
      make_page_scripts(*setting.platform_scripts, *setting.plugins, setting.global_page_api, definition_.page_scripts);
  WebKitSettings* settings = view_settings(definition_);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", setting.context, "user-content-manager",
                                       scripts, "settings", settings, nullptr));
  g_object_unref(scripts);
  g_object_unref(settings);

  window_ = GTK_WINDOW(gtk_application_window_new(setting.application));
  gtk_window_set_title(window_, definition_.title.c_str());
  // A screen smaller than the window (a laptop's 1366 × 768) gets the work
  // area of its monitor and no more: the window opens whole and can be
  // maximised (a window manager refuses to maximise a window whose minimum
  // does not fit). Sizes that fit stay as they are.
  const GdkRectangle work = work_area_for_new_window();
  const auto fit = [&work](platform::LogicalSize size) {
    if (work.width > 0 && size.width > work.width) size.width = work.width;
    if (work.height > 0 && size.height > work.height) size.height = work.height;
    return size;
  };
  const platform::LogicalSize inner = fit(definition_.inner_size);
  // Without client-side decorations the window's size is its content's size.
  gtk_window_set_default_size(window_, inner.width, inner.height);
  // A window that cannot be resized takes its size from its content.
  if (!definition_.resizable) gtk_widget_set_size_request(GTK_WIDGET(view_), inner.width, inner.height);
  gtk_window_set_resizable(window_, definition_.resizable);
  if (definition_.min_inner_size) {
    const platform::LogicalSize least = fit(*definition_.min_inner_size);
    GdkGeometry geometry{};
    geometry.min_width = least.width;
    geometry.min_height = least.height;
    gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_decorated(window_, definition_.decorations);
  if (definition_.centered) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  gtk_window_set_focus_on_map(window_, definition_.focus);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  connect_signals();
  log_event("window created: label=" + definition_.label);

  // A hidden window loads all the same: its page is ready when it is shown.
  navigation_.shell_load();
  webkit_web_view_load_uri(view_, web_view_address(definition_.url).c_str());
  if (definition_.visible) {
    gtk_widget_show(GTK_WIDGET(window_));
    if (definition_.focus) focus();
  }
}

void WebWindow::connect_signals() {
  connect(window_, "delete-event", &on_delete_event, this);
  connect(window_, "destroy", &on_destroy, this);
  connect(window_, "focus-in-event", &on_focus_in, this);
  connect(window_, "focus-out-event", &on_focus_out, this);
  connect(window_, "show", &on_show, this);
  connect(window_, "hide", &on_hide, this);
  connect(view_, "decide-policy", &on_decide_policy, this);
  connect(view_, "load-changed", &on_load_changed, this);
  // Before the view's own handlers: the gestures of the user, never a page's.
  connect(view_, "button-press-event", &on_user_input, this);
  connect(view_, "key-press-event", &on_user_input, this);
  connect(view_, "load-failed", &on_load_failed, this);
  connect(view_, "close", &on_page_close, this);
  connect(view_, "authenticate", &on_authenticate, this);
  connect(view_, "web-process-terminated", &on_web_process_terminated, this);
  connect(view_, "notify::is-web-process-responsive", &on_responsiveness, this);
  connect(view_, "context-menu", &cut_down_context_menu, this);
}

// --- requests ------------------------------------------------------------------

void WebWindow::show() { gtk_widget_show(GTK_WIDGET(window_)); }

void WebWindow::hide() { gtk_widget_hide(GTK_WIDGET(window_)); }

void WebWindow::unminimize() { gtk_window_deiconify(window_); }

void WebWindow::focus(const std::string& activation_token) {
  // Focus does not show a hidden window; show() does.
  if (!gtk_widget_get_visible(GTK_WIDGET(window_))) return;
  // A compositor raises (and restores) a window on Wayland only for a token
  // it handed out: the launcher's, or the notification server's.
  if (!activation_token.empty()) gtk_window_set_startup_id(window_, activation_token.c_str());
  gtk_window_present(window_);
}

void WebWindow::request_close() {
  if (!close_requested()) gtk_widget_destroy(GTK_WIDGET(window_));
}

void WebWindow::eval(const std::string& script) {
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

platform::WindowInfo WebWindow::info() const {
  platform::WindowInfo info;
  const gchar* title = gtk_window_get_title(window_);
  info.title = title != nullptr ? title : "";
  gtk_window_get_size(window_, &info.inner_size.width, &info.inner_size.height);
  info.outer_size = info.inner_size;
  gtk_window_get_position(window_, &info.x, &info.y);
  if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_))) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(surface, &frame);
    info.outer_size = {frame.width, frame.height};
    info.x = frame.x;
    info.y = frame.y;
    const GdkWindowState state = gdk_window_get_state(surface);
    info.minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    info.maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  }
  info.visible = gtk_widget_get_visible(GTK_WIDGET(window_));
  info.focused = gtk_window_is_active(window_);
  info.decorated = gtk_window_get_decorated(window_);
  info.resizable = gtk_window_get_resizable(window_);
  info.scale_factor = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  return info;
}

bool WebWindow::allows_top_level_request(std::string_view address) {
  const bool allowed = navigation_.allows_request(address);
  if (!allowed) log_event("navigation refused: label=" + definition_.label + " url=" + std::string(address));
  return allowed;
}

// --- events --------------------------------------------------------------------

bool WebWindow::close_requested() {
  platform::WindowEvent event{.kind = platform::WindowEventKind::close_requested};
  guarded("handling a close request", [&] { listener_->window_event(definition_.label, event); });
  return event.close_prevented;
}

void WebWindow::report_page_load(platform::LoadPhase phase, const std::string& url) {
  guarded("reporting a page load", [&] {
    const bool finished = phase == platform::LoadPhase::finished;
    log_event(std::string(finished ? "page load finished" : "page load started") + ": label=" + definition_.label +
              " url=" + url);
    if (definition_.page_load) definition_.page_load(phase, url);
    listener_->page_load(definition_.label, phase, url);
  });
}

gboolean WebWindow::on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  return self_of(data).close_requested() ? TRUE : FALSE;
}

void WebWindow::on_destroy(GtkWidget*, gpointer data) {
  WebWindow& self = self_of(data);
  self.destroyed_ = true;
  if (self.reload_source_ != 0) g_source_remove(std::exchange(self.reload_source_, 0));
  self.close_hang_question();
  g_signal_handlers_disconnect_by_data(self.view_, &self);
  g_signal_handlers_disconnect_by_data(self.window_, &self);
  const std::string label = self.definition_.label;
  log_event("window closed: label=" + label);
  self.listener_->window_destroyed(label);  // may delete `self`: nothing after this
}

gboolean WebWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  platform::WindowEvent event{.kind = platform::WindowEventKind::focused};
  self_of(data).listener_->window_event(self_of(data).definition_.label, event);
  return FALSE;
}

gboolean WebWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  platform::WindowEvent event{.kind = platform::WindowEventKind::unfocused};
  self_of(data).listener_->window_event(self_of(data).definition_.label, event);
  return FALSE;
}

void WebWindow::on_show(GtkWidget*, gpointer data) {
  log_event("window shown: label=" + self_of(data).definition_.label);
}

void WebWindow::on_hide(GtkWidget*, gpointer data) {
  log_event("window hidden: label=" + self_of(data).definition_.label);
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer data) {
  WebWindow& self = self_of(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (webkit_response_policy_decision_is_main_frame_main_resource(response))
      if (const gchar* address = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response)))
        self.navigation_.main_frame_response(address);
    return self.navigation_.refuse_unjudged_response(response) ? TRUE : FALSE;
  }
  // Other navigations are decided at their requests (see top_level_navigation.hpp).
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  self.navigation_.navigation_action(
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
  if (!self.navigation_.refuse_form_submission(WEBKIT_NAVIGATION_POLICY_DECISION(decision))) return FALSE;
  const gchar* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision))));
  log_event("navigation refused: label=" + self.definition_.label + " url=" + (address != nullptr ? address : ""));
  return TRUE;
}

void WebWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent load_event, gpointer data) {
  WebWindow& self = self_of(data);
  switch (load_event) {
    case WEBKIT_LOAD_STARTED:
      self.navigation_.load_started();
      self.load_reported_ = false;
      self.load_ended_with_process_ = false;
      self.failed_uri_.reset();
      break;
    case WEBKIT_LOAD_COMMITTED:
      if (self.navigation_.refused()) break;
      if (self.navigation_.refuse_committed_blank(view_uri(view))) {
        log_event("navigation refused: label=" + self.definition_.label + " url=" + view_uri(view));
        // Back to the page that was there (one that the blank page replaced
        // in the history is loaded again).
        if (webkit_web_view_can_go_back(view))
          webkit_web_view_go_back(view);
        else if (self.committed_uri_)
          webkit_web_view_load_uri(view, self.committed_uri_->c_str());
        break;
      }
      self.navigation_.document_committed();
      self.committed_uri_ = view_uri(view);
      if (self.load_reported_) break;
      self.load_reported_ = true;
      self.report_page_load(platform::LoadPhase::started, view_uri(view));
      break;
    case WEBKIT_LOAD_FINISHED: {
      if (self.navigation_.refused()) break;
      // The end of a load already reported finished when its process ended.
      if (self.load_ended_with_process_) {
        self.load_ended_with_process_ = false;
        break;
      }
      const std::string url = self.failed_uri_.value_or(view_uri(view));
      if (!self.load_reported_) self.report_page_load(platform::LoadPhase::started, url);
      self.load_reported_ = false;
      self.report_page_load(platform::LoadPhase::finished, url);
      break;
    }
    case WEBKIT_LOAD_REDIRECTED: break;
  }
}

gboolean WebWindow::on_user_input(GtkWidget*, GdkEvent* event, gpointer data) {
  // Synthetic events (another program's) carry send_event; they are no gesture.
  if (event != nullptr && event->any.send_event == FALSE) self_of(data).navigation_.user_gesture();
  return FALSE;
}

void WebWindow::judge_download(platform::DownloadEvent& event) {
  platform::DownloadHook* hook = download_hook();
  if (hook == nullptr) return;
  auto* requested = std::get_if<platform::DownloadRequested>(&event);
  if (requested != nullptr) navigation_.describe_download(*requested);
  (*hook)(event);
  if (requested != nullptr) {
    navigation_.download_judged(*requested);
    if (requested->refused) log_event("download refused: label=" + definition_.label + " url=" + requested->url);
  }
}

gboolean WebWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  WebWindow& self = self_of(data);
  if (self.navigation_.refuse_failure(uri, error)) {
    if (g_strcmp0(uri, navigation_channel::refused_address) != 0)
      log_event("navigation refused: label=" + self.definition_.label + " url=" + (uri != nullptr ? uri : ""));
    return TRUE;  // the page on screen stays; no error page
  }
  self.failed_uri_ = uri != nullptr ? uri : "";
  if (!self.load_reported_) {
    self.load_reported_ = true;
    self.report_page_load(platform::LoadPhase::started, *self.failed_uri_);
  }
  return FALSE;
}

gboolean WebWindow::on_authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer data) {
  return judge_authentication(request, self_of(data).definition_.credentials);
}

void WebWindow::on_page_close(WebKitWebView*, gpointer data) {
  // A print window stays until the user closes it: its document may not.
  if (!self_of(data).definition_.page_may_close) return;
  // window.close() from the page: treated as the close button, but not from
  // inside the view's own signal.
  self_of(data).listener_->page_closes_window(self_of(data).definition_.label);
}

namespace {

const char* termination_reason(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "memory-limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "requested";
  }
  return "unknown";
}

}  // namespace

void WebWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  WebWindow& self = self_of(data);
  log_event("web process ended: label=" + self.definition_.label + " reason=" + termination_reason(reason));
  // A load the process was still doing ends with it. The engine reports no
  // finish for it, and every load reported started is reported finished.
  if (self.load_reported_) {
    self.load_reported_ = false;
    self.load_ended_with_process_ = true;
    self.report_page_load(platform::LoadPhase::finished, self.committed_uri_.value_or(view_uri(self.view_)));
  }
  // Only the program itself ends a web process on request, and then it
  // means it; otherwise the view would stay blank.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || self.reload_source_ != 0) return;
  if (!self.crash_recovery_.reload_allowed(shared::CrashRecovery::Clock::now())) {
    g_warning("the web process of window \"%s\" keeps ending; its page is not loaded again for now",
              self.definition_.label.c_str());
    return;
  }
  // From the loop, not from inside the engine's own signal.
  self.reload_source_ = g_idle_add(reload_after_crash, &self);
}

void WebWindow::on_responsiveness(GObject*, GParamSpec*, gpointer data) {
  WebWindow& self = self_of(data);
  if (webkit_web_view_get_is_web_process_responsive(self.view_)) {
    // The page answers again: nothing to ask any more.
    self.close_hang_question();
    return;
  }
  log_event("web process not responding: label=" + self.definition_.label);
  // Past the reload limit there is nothing to offer.
  if (self.hang_question_ != nullptr || !self.crash_recovery_.would_allow(shared::CrashRecovery::Clock::now())) return;
  // Not modal: the loop goes on, and the question can close by itself.
  GtkWidget* dialog = gtk_message_dialog_new(self.window_, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING,
                                             GTK_BUTTONS_NONE, "%s", std::string(user_texts::hang_question).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), std::string(user_texts::hang_title).c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), std::string(user_texts::hang_wait).c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), std::string(user_texts::hang_reload).c_str(), GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  connect(dialog, "response", &on_hang_answer, &self);
  self.hang_question_ = dialog;
  gtk_widget_show(dialog);
}

void WebWindow::on_hang_answer(GtkDialog*, gint response, gpointer data) {
  WebWindow& self = self_of(data);
  self.close_hang_question();
  // Waiting, or the dialog's close button: the page is left to end its work.
  if (response != GTK_RESPONSE_ACCEPT) return;
  if (!self.crash_recovery_.reload_allowed(shared::CrashRecovery::Clock::now())) return;
  const std::string address = self.committed_uri_.value_or(web_view_address(self.definition_.url));
  log_event("hung page loaded again: label=" + self.definition_.label + " url=" + address);
  // A hung process cannot load anything: it goes (the termination is the
  // program's own, so no crash reload follows) and a new one loads the page.
  webkit_web_view_terminate_web_process(self.view_);
  webkit_web_view_load_uri(self.view_, address.c_str());
}

void WebWindow::close_hang_question() {
  GtkWidget* dialog = std::exchange(hang_question_, nullptr);
  if (dialog == nullptr) return;
  g_signal_handlers_disconnect_by_data(dialog, this);
  gtk_widget_destroy(dialog);
}

gboolean WebWindow::reload_after_crash(gpointer data) {
  WebWindow& self = self_of(data);
  self.reload_source_ = 0;
  const std::string address = self.committed_uri_.value_or(web_view_address(self.definition_.url));
  log_event("page reloaded after the web process ended: label=" + self.definition_.label + " url=" + address);
  self.navigation_.shell_load();
  webkit_web_view_load_uri(self.view_, address.c_str());
  return G_SOURCE_REMOVE;
}

}  // namespace pelikent::gtk
