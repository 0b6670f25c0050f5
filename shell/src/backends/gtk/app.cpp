#include "app.hpp"

#include "bridge_key.hpp"
#include "c_callback_guard.hpp"
#include "debug_log.hpp"
#include "desktop_services.hpp"
#include "local_scheme.hpp"
#include "ui_thread.hpp"
#include "user_texts.hpp"
#include "web_process_extension.hpp"
#include "website_data.hpp"

namespace pelikent::gtk {
namespace {

// A pixbuf of the image, or null (with a warning) when its pixels do not
// make up its size.
GdkPixbuf* pixbuf_of(const platform::Icon& icon) {
  const auto expected = static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4;
  if (icon.width <= 0 || icon.height <= 0 || icon.rgba.size() != expected) {
    g_warning("window icon image ignored: %dx%d with %zu bytes", icon.width, icon.height, icon.rgba.size());
    return nullptr;
  }
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

// Every size of the icon: a task bar, a window switcher or a dock that
// shows it larger than 16 pixels takes the image drawn for that size.
void set_default_icon(const platform::Icon& icon) {
  GList* images = nullptr;
  if (GdkPixbuf* main = pixbuf_of(icon)) images = g_list_append(images, main);
  for (const platform::Icon& image : icon.larger)
    if (GdkPixbuf* larger = pixbuf_of(image)) images = g_list_append(images, larger);
  if (images != nullptr) gtk_window_set_default_icon_list(images);
  g_list_free_full(images, g_object_unref);
}

// The action a second launch asks the first for, with its activation token.
constexpr const char* show_action = "show-main-window";
constexpr const char* quit_action = "quit";

// What the launcher handed this launch to raise a window with: the Wayland
// token (terminals, most launchers), else the X11 startup id (GNOME's).
std::string launch_activation_token() {
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"})
    if (const char* token = g_getenv(name); token != nullptr && *token != '\0') return token;
  return {};
}

// The product name with a capital first letter and the rest in lower case:
// "Pelikent", as the desktop entry's StartupWMClass (cmake/Install.cmake).
std::string program_class(std::string name) {
  for (char& c : name) c = static_cast<char>(g_ascii_tolower(c));
  name[0] = g_ascii_toupper(name[0]);
  return name;
}

}  // namespace

GtkApp::GtkApp(const platform::Manifest& manifest, platform::Application application)
    : WindowReports(*this, router_, windows_), manifest_(manifest), application_(std::move(application)) {}

GtkApp::~GtkApp() {
  windows_.clear();
  if (context_ != nullptr) g_object_unref(context_);
  if (gtk_app_ != nullptr) g_object_unref(gtk_app_);
}

platform::Result<int> GtkApp::run() {
  if (!g_application_id_is_valid(manifest_.identifier.c_str()))
    return platform::failure(std::string(user_texts::identifier_invalid) + "\"" + manifest_.identifier + "\"");
  log_event("starting: identifier=" + manifest_.identifier);
  // Read before GTK takes DESKTOP_STARTUP_ID out of the environment.
  const std::string launch_token = launch_activation_token();
  gtk_app_ = gtk_application_new(manifest_.identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(gtk_app_, "activate", G_CALLBACK(on_activate), this);

  // Registering first: a failure to reach the session bus is an error of
  // its own, not a silent exit status.
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(gtk_app_), nullptr, &error)) {
    std::string text = error->message;
    g_error_free(error);
    return platform::failure(std::string(user_texts::not_registered) + text);
  }
  GSimpleAction* show = g_simple_action_new(show_action, G_VARIANT_TYPE_STRING);
  g_signal_connect(show, "activate", G_CALLBACK(on_show_requested), this);
  g_action_map_add_action(G_ACTION_MAP(gtk_app_), G_ACTION(show));
  g_object_unref(show);
  // The desktop's own "Quit" for the application (GNOME's dash and overview
  // activate the exported quit action; without one they close the windows,
  // which only hides the main window behind the tray icon): the program ends
  // as the tray menu's quit ends it.
  GSimpleAction* quit = g_simple_action_new(quit_action, nullptr);
  g_signal_connect(quit, "activate", G_CALLBACK(on_quit_requested), this);
  g_action_map_add_action(G_ACTION_MAP(gtk_app_), G_ACTION(quit));
  g_object_unref(quit);
  // A second launch only asks the first to show its window (its
  // on_second_launch), handing over its activation token, and ends. GTK
  // forwards DESKTOP_STARTUP_ID with a plain activation but not the
  // Wayland token, so the launch goes as an action that carries it.
  if (g_application_get_is_remote(G_APPLICATION(gtk_app_))) {
    g_action_group_activate_action(G_ACTION_GROUP(gtk_app_), show_action, g_variant_new_string(launch_token.c_str()));
    if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(gtk_app_)))
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    return 0;
  }
  const int status = g_application_run(G_APPLICATION(gtk_app_), 0, nullptr);
  ending_ = true;
  if (application_.on_exit) guarded("ending the application", [&] { application_.on_exit(*this); });
  windows_.clear();
  if (fatal_) return platform::failure(*fatal_);
  return started_ ? exit_status_ : status;
}

void GtkApp::on_activate(GApplication*, gpointer data) {
  auto& self = *static_cast<GtkApp*>(data);
  if (!self.started_) {
    self.started_ = true;
    log_event("activated");
    // Lives on with every window hidden; only exit() ends it.
    g_application_hold(G_APPLICATION(self.gtk_app_));
    if (platform::Result<> started = self.start(); !started) self.stop_with(started.error());
    return;
  }
  if (!self.ending_ && self.application_.on_second_launch) self.application_.on_second_launch(self);
}

void GtkApp::on_show_requested(GSimpleAction*, GVariant* token, gpointer data) {
  auto& self = *static_cast<GtkApp*>(data);
  if (!self.started_ || self.ending_) return;
  self.activate_with(g_variant_get_string(token, nullptr), self.application_.on_second_launch);
}

void GtkApp::on_quit_requested(GSimpleAction*, GVariant*, gpointer data) {
  auto& self = *static_cast<GtkApp*>(data);
  if (self.started_ && !self.ending_) self.exit(0);
}

void GtkApp::activate_with(std::string token, const std::function<void(platform::App&)>& hook) {
  if (!hook) return;
  activation_token_ = std::move(token);
  hook(*this);
  activation_token_.clear();
}

platform::Result<> GtkApp::start() {
  // WM_CLASS's class: GTK's initialisation sets its own from the program
  // name (the identifier), so this comes after it and before any window.
  if (!manifest_.product_name.empty()) gdk_set_program_class(program_class(manifest_.product_name).c_str());
  if (manifest_.default_window_icon) set_default_icon(*manifest_.default_window_icon);
  // Notifications carry the identifier; choosing one is the application's
  // to answer. Answered while the windows build: whether bodies are read as
  // markup.
  start_notifications(manifest_.identifier, [this](const std::string& token) {
    if (!ending_) activate_with(token, application_.on_notification_activated);
  });
  platform::Result<WebKitWebContext*> context = make_web_context(manifest_.identifier);
  if (!context) return platform::failure(context.error());
  context_ = *context;
  // Before any web process starts: every one of them decides its top-level
  // requests through the judge.
  platform::Result<std::filesystem::path> extension = web_process_extension_folder();
  if (!extension) return platform::failure(extension.error());
  platform::Result<std::unique_ptr<NavigationJudge>> judge = NavigationJudge::start(
      [this](guint64 page, std::string_view address) { return allows_top_level_request(page, address); });
  if (!judge) return platform::failure(judge.error());
  navigation_judge_ = std::move(*judge);
  load_web_process_extension(context_, *extension,
                             {.judge_address = navigation_judge_->address(),
                              .judge_token = navigation_judge_->token(),
                              .bridge_scheme = std::string(bridge_scheme),
                              .bridge_key = bridge_call_key(),
                              .largest_record = application_.largest_record});
  log_event("web context ready");
  register_local_page_scheme(context_, manifest_);
  register_bridge_scheme(context_, *this, router_);
  connect_downloads(context_, [this](WebKitWebView* view) -> WebWindow* {
    return windows_.find_if([view](const WebWindow& window) { return window.view() == view; });
  });
  for (const platform::WindowDefinition& definition : manifest_.start_windows)
    if (platform::Result<> created = create_window(definition); !created) return created;
  if (application_.setup) return application_.setup(*this);
  return {};
}

void GtkApp::stop_with(std::string error) {
  fatal_ = std::move(error);
  ending_ = true;
  g_application_quit(G_APPLICATION(gtk_app_));
}

bool GtkApp::allows_top_level_request(guint64 page, std::string_view address) {
  // Nothing new loads once the program is ending.
  if (ending_) return false;
  if (WebWindow* window = windows_.find_if([page](const WebWindow& window) { return window.page_id() == page; }))
    return window->allows_top_level_request(address);
  // Every page is one of our windows'; one that is not is refused rather than let through unjudged.
  g_warning("a top-level request of an unknown page %" G_GUINT64_FORMAT " was refused: %.*s", page,
            static_cast<int>(address.size()), address.data());
  return false;
}

// --- any thread ------------------------------------------------------------------

platform::LocalOrigin GtkApp::local_origin() const { return gtk::local_origin(); }

bool GtkApp::has_window(std::string_view label) { return windows_.has(label); }

platform::Result<> GtkApp::request(std::string_view label, std::function<void(GtkApp&, WebWindow&)> action,
                                   bool later) {
  if (!has_window(label)) return platform::failure(shared::no_window(label));
  auto task = [this, name = std::string(label), action = std::move(action)] {
    if (ending_) return;
    if (WebWindow* window = windows_.find(name)) action(*this, *window);
  };
  if (later)
    run_on_ui_thread_later(std::move(task));
  else
    run_on_ui_thread(std::move(task));
  return {};
}

platform::Result<> GtkApp::show(std::string_view label) {
  return request(label, [](GtkApp&, WebWindow& window) { window.show(); });
}

platform::Result<> GtkApp::hide(std::string_view label) {
  return request(label, [](GtkApp&, WebWindow& window) { window.hide(); });
}

platform::Result<> GtkApp::unminimize(std::string_view label) {
  return request(label, [](GtkApp&, WebWindow& window) { window.unminimize(); });
}

platform::Result<> GtkApp::focus(std::string_view label) {
  // Taken now: the request may run after the hook that made it has returned.
  return request(label, [token = activation_token_](GtkApp&, WebWindow& window) { window.focus(token); });
}

platform::Result<> GtkApp::close(std::string_view label) {
  // Always from the loop: the caller may be a handler of that very window.
  return request(
      label, [](GtkApp&, WebWindow& window) { window.request_close(); }, true);
}

platform::Result<> GtkApp::eval(std::string_view label, std::string script) {
  return request(label, [script = std::move(script)](GtkApp&, WebWindow& window) { window.eval(script); });
}

platform::Result<> GtkApp::print(std::string_view label) {
  return request(label, [](GtkApp&, WebWindow& window) {
    if (platform::Result<> printed = print_web_view(window.view()); !printed)
      g_warning("printing \"%s\": %s", window.label().c_str(), printed.error().c_str());
  });
}

// --- UI thread -------------------------------------------------------------------

platform::Result<> GtkApp::create_window(platform::WindowDefinition definition) {
  if (ending_ || context_ == nullptr) return platform::failure("no windows can be made now");
  if (platform::Result<> checked = windows_.check(definition); !checked) return checked;
  const WindowSetting setting{.application = gtk_app_,
                              .context = context_,
                              .platform_scripts = &application_.platform_page_scripts,
                              .plugins = &application_.plugins,
                              .global_page_api = manifest_.global_page_api,
                              .listener = this};
  platform::Result<std::unique_ptr<WebWindow>> window = WebWindow::create(setting, std::move(definition));
  if (!window) return platform::failure(window.error());
  const std::string label = (*window)->label();
  windows_.add(label, std::move(*window));
  return {};
}

platform::Result<platform::WindowInfo> GtkApp::window_info(std::string_view label) {
  if (WebWindow* window = windows_.find(label)) return window->info();
  return platform::failure(shared::no_window(label));
}

std::vector<std::string> GtkApp::window_labels() { return windows_.labels(); }

// The installed icon carries the identifier's name (the desktop entry's Icon).
platform::Result<> GtkApp::create_tray(platform::TrayDefinition definition) {
  return gtk::create_tray(*this, std::move(definition), manifest_.identifier);
}

bool GtkApp::tray_shown(std::string_view id) { return gtk::tray_shown(id); }

std::optional<platform::Icon> GtkApp::default_window_icon() { return manifest_.default_window_icon; }

void GtkApp::exit(int status) {
  exit_status_ = status;
  ending_ = true;
  g_application_quit(G_APPLICATION(gtk_app_));
}

platform::Result<> GtkApp::notify(std::string_view title, std::string_view body, platform::Notice) {
  return show_notification(title, body);
}

platform::Result<> GtkApp::open_with_default(std::string_view address_or_path) {
  return gtk::open_with_default(address_or_path);
}

platform::Result<> GtkApp::show_in_folder(const std::filesystem::path& file) { return gtk::show_in_folder(file); }

std::optional<std::filesystem::path> GtkApp::downloads_folder() { return gtk::downloads_folder(); }

std::filesystem::path GtkApp::temp_folder() { return gtk::temp_folder(); }

std::filesystem::path GtkApp::documents_folder() { return gtk::documents_folder(); }

// --- what the windows and the bridge report -----------------------------------------

std::optional<std::string> GtkApp::label_of(WebKitWebView* view) {
  if (const WebWindow* window = windows_.find_if([view](const WebWindow& window) { return window.view() == view; }))
    return window->label();
  return std::nullopt;
}

}  // namespace pelikent::gtk
