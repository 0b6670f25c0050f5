#include "app.hpp"

#include <utility>

#include "backends/shared/developer_tools.hpp"
#include "com_scope.hpp"
#include "default_handler.hpp"
#include "engine_events.hpp"
#include "folders.hpp"
#include "local_pages.hpp"
#include "notifications.hpp"
#include "single_instance.hpp"
#include "backends/windows/user_texts.hpp"
#include "webview_environment.hpp"

namespace pelikent::windows {
namespace {

// The icon group of the executable's resources.
constexpr int icon_group = 32512;

}  // namespace

WinApp::WinApp(const platform::Manifest& manifest, platform::Application application)
    : WindowReports(*this, router_, windows_), manifest_(manifest), application_(std::move(application)) {}

WinApp::~WinApp() {
  windows_.clear();
  tray_.reset();
  environment_.reset();
  ui_.reset();
}

platform::Result<int> WinApp::run() {
  // Sizes are logical pixels, scaled for each monitor by the windows themselves.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  // Until run() returns, after everything below is gone.
  const ComScope com(COINIT_APARTMENTTHREADED);
  if (!com.started()) return platform::failure(std::string(user_texts::com_not_started));
  // A later launch tells the first one and ends with status 0.
  platform::Result<std::unique_ptr<SingleInstance>> instance = SingleInstance::claim(manifest_.identifier, [this] {
    if (!ending_ && application_.on_second_launch) application_.on_second_launch(*this);
  });
  if (!instance) return platform::failure(instance.error());
  if (!*instance) return 0;
  instance_ = std::move(*instance);
  // Started again by Windows after an update has ended it (the Restart
  // Manager) or a restart for one; not after a crash or a hang.
  RegisterApplicationRestart(L"", RESTART_NO_CRASH | RESTART_NO_HANG);
  ui_ = std::make_unique<UiThread>();
  if (!ui_->ready()) return platform::failure(std::string(user_texts::ui_window_not_made));
  icon_ = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(icon_group));

  platform::Result<> started =
      start_environment(manifest_.identifier, [this](platform::Result<ComPtr<ICoreWebView2Environment>> environment) {
        environment_ready(std::move(environment));
      });
  if (!started) {
    ui_.reset();
    return platform::failure(started.error());
  }

  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  ending_ = true;
  finish();
  ui_->stop();
  windows_.clear();
  tray_.reset();
  environment_.reset();
  ui_.reset();
  instance_.reset();
  if (fatal_) return platform::failure(*fatal_);
  return exit_status_;
}

void WinApp::finish() {
  if (std::exchange(finished_, true)) return;
  // Before anything goes: the hook closes the lifetime that workers reach
  // the App through, so none touches it once run() returns.
  if (application_.on_exit) application_.on_exit(*this);
  windows_.for_each([](WebWindow& window) { window.end_downloads(); });
  if (tray_) tray_->remove_icon();
}

void WinApp::end_program(bool at_once) {
  exit(0);
  // The session may end once the message has returned: nothing is left
  // for the loop to do.
  if (at_once) finish();
}

void WinApp::environment_ready(platform::Result<ComPtr<ICoreWebView2Environment>> environment) {
  if (ending_) return;
  if (!environment) return stop_with(environment.error());
  environment_ = std::move(*environment);
  watch_runtime_versions();
  if (platform::Result<> started = start(); !started) stop_with(started.error());
}

platform::Result<> WinApp::start() {
  for (const platform::WindowDefinition& definition : manifest_.start_windows)
    if (platform::Result<> created = create_window(definition); !created) return created;
  if (application_.setup) return application_.setup(*this);
  return {};
}

void WinApp::stop_with(std::string error) {
  fatal_ = std::move(error);
  ending_ = true;
  PostQuitMessage(1);
}

// --- any thread ------------------------------------------------------------------

bool WinApp::has_window(std::string_view label) { return windows_.has(label); }

platform::Result<> WinApp::request(std::string_view label, std::function<void(WebWindow&)> action, bool later) {
  if (!has_window(label)) return platform::failure(shared::no_window(label));
  auto task = [this, name = std::string(label), action = std::move(action)] {
    if (ending_) return;
    if (WebWindow* window = windows_.find(name)) action(*window);
  };
  if (later)
    ui_->later(std::move(task));
  else
    ui_->run(std::move(task));
  return {};
}

platform::Result<> WinApp::show(std::string_view label) {
  return request(label, [](WebWindow& window) { window.show(); });
}

platform::Result<> WinApp::hide(std::string_view label) {
  return request(label, [this](WebWindow& window) {
    window.hide();
    // Out of the user's sight: a newer runtime may come in now.
    if (new_runtime_waiting_) ui_->later([this] { take_up_new_runtime(); });
  });
}

platform::Result<> WinApp::unminimize(std::string_view label) {
  return request(label, [](WebWindow& window) { window.unminimize(); });
}

platform::Result<> WinApp::focus(std::string_view label) {
  return request(label, [](WebWindow& window) { window.focus(); });
}

platform::Result<> WinApp::close(std::string_view label) {
  // Always from the loop: the caller may be a handler of that very window.
  return request(
      label, [](WebWindow& window) { window.request_close(); }, true);
}

platform::Result<> WinApp::eval(std::string_view label, std::string script) {
  return request(label, [script = std::move(script)](WebWindow& window) { window.eval(script); });
}

platform::Result<> WinApp::print(std::string_view label) {
  // Asked on the UI thread (a command), the answer is the truth: where no
  // dialog can be asked for, or the engine refuses to open it, the request
  // fails and the page prints by itself. Commands run from the loop, after
  // the engine's handler has returned, so the dialog is asked for here and
  // the command's reply follows it.
  if (ui_ && ui_->on_ui_thread()) {
    WebWindow* window = windows_.find(label);
    if (window == nullptr) return platform::failure(shared::no_window(label));
    if (!inside_engine_event()) return window->print_now();
    // Inside an engine event no dialog is asked for (WebView2 supports no
    // modal UI there): what can be known now is told, the rest waits.
    if (platform::Result<> available = window->print_available(); !available) return available;
  }
  // From another thread (the delayed print of a print window): a request
  // carried out by the loop, its outcome ignored.
  return request(
      label, [](WebWindow& window) { window.print(); }, true);
}

// --- UI thread -------------------------------------------------------------------

platform::Result<> WinApp::create_window(platform::WindowDefinition definition) {
  if (ending_ || !environment_) return platform::failure("no windows can be made now");
  if (platform::Result<> checked = windows_.check(definition); !checked) return checked;
  const WindowSetting setting{.environment = environment_.get(),
                              .manifest = &manifest_,
                              .platform_scripts = &application_.platform_page_scripts,
                              .plugins = &application_.plugins,
                              .listener = this,
                              .calls = &router_,
                              .ui = ui_.get(),
                              .icon = icon_,
                              .developer_tools = shared::developer_tools_enabled,
                              .workers = &workers_};
  const std::string label = definition.label;
  // Known before the window exists: its first events may already look it up.
  windows_.announce(label);
  platform::Result<std::unique_ptr<WebWindow>> window = WebWindow::create(setting, std::move(definition));
  if (!window) {
    windows_.drop(label);
    return platform::failure(window.error());
  }
  windows_.add(label, std::move(*window));
  return {};
}

platform::Result<platform::WindowInfo> WinApp::window_info(std::string_view label) {
  if (WebWindow* window = windows_.find(label)) return window->info();
  return platform::failure(shared::no_window(label));
}

std::vector<std::string> WinApp::window_labels() { return windows_.labels(); }

platform::Result<> WinApp::create_tray(platform::TrayDefinition definition) {
  if (tray_) return platform::failure("the tray icon exists already");
  platform::Result<std::unique_ptr<Tray>> tray = Tray::create(*this, std::move(definition));
  if (!tray) return platform::failure(tray.error());
  tray_ = std::move(*tray);
  tray_->on_end([this](bool at_once) { end_program(at_once); });
  tray_->on_session([this](bool locked) {
    session_locked_ = locked;
    // Nobody at the desk: a newer runtime may come in now.
    if (locked) take_up_new_runtime();
  });
  return {};
}

platform::LocalOrigin WinApp::local_origin() const {
  return platform::LocalOrigin{.pages = std::string(windows::local_origin), .bridge = {}};
}

std::optional<platform::Icon> WinApp::default_window_icon() { return manifest_.default_window_icon; }

void WinApp::exit(int status) {
  // Once the program is ending (a fatal error, the engine lost), its status stays.
  if (ending_) return;
  exit_status_ = status;
  ending_ = true;
  PostQuitMessage(status);
}

platform::Result<> WinApp::notify(std::string_view title, std::string_view body, platform::Notice kind) {
  // Shown as a balloon of the tray icon.
  if (!tray_) return platform::failure("no tray icon to show the notification from");
  return show_notification(*tray_, title, body, kind);
}

platform::Result<> WinApp::open_with_default(std::string_view address_or_path) {
  // ShellExecuteExW may run a message loop of its own: never inside an
  // engine event (the navigation hook hands out addresses from there). It
  // runs once the event is over, and its failure is no one's to hear.
  if (inside_engine_event()) {
    ui_->later([target = std::string(address_or_path)] { (void)windows::open_with_default(target); });
    return {};
  }
  return windows::open_with_default(address_or_path);
}

platform::Result<> WinApp::show_in_folder(const std::filesystem::path& file) {
  // As above: a download that ends reports from the engine's event.
  if (inside_engine_event()) {
    ui_->later([file] { (void)windows::show_in_folder(file); });
    return {};
  }
  return windows::show_in_folder(file);
}

std::optional<std::filesystem::path> WinApp::downloads_folder() { return windows::downloads_folder(); }

std::filesystem::path WinApp::temp_folder() { return windows::temp_folder(); }

std::filesystem::path WinApp::documents_folder() { return windows::documents_folder(manifest_.identifier); }

// --- what the windows report -------------------------------------------------------

void WinApp::window_gone(const std::string&) {
  // A print window gone: a newer runtime may come in now.
  if (new_runtime_waiting_) ui_->later([this] { take_up_new_runtime(); });
}

void WinApp::view_failed(const std::string&, const std::string& text) {
  // A registration the engine refuses leaves no safe way to show a page.
  stop_with(text);
}

}  // namespace pelikent::windows
