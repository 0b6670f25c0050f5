#include "backend_run.hpp"

#include <cstdlib>
#include <unistd.h>

#include <glib.h>

namespace pelikent::testing {

const char* const page_helpers = R"js(
const call = (cmd, args) => window.__PELIKENT_INTERNALS__.invoke(cmd, args);
const settle = (promise) => promise.then((value) => ({ value }),
    (error) => ({ error: typeof error === 'string' ? error : String(error) }));
const report = (value) => call('report', value);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
)js";

namespace {

std::string content_type_for(std::string_view path) {
  if (path.ends_with(".html")) return "text/html";
  if (path.ends_with(".json")) return "application/json";
  if (path.ends_with(".png")) return "image/png";
  return "text/plain";
}

gboolean run_task(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

gboolean run_check(gpointer data) {
  return (*static_cast<std::function<bool()>*>(data))() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

}  // namespace

BackendRun::BackendRun() {
  gchar* folder = g_dir_make_tmp("pelikent-backend-XXXXXX", nullptr);
  home = folder;
  g_free(folder);
  working_folder = home / "work";
  std::filesystem::create_directories(working_folder);
  // Before GLib reads them once for the whole process.
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  if (chdir(working_folder.c_str()) != 0) std::abort();

  manifest.product_name = "Pelikent";
  manifest.version = "1.0.0";
  // One application per test process, so parallel tests never meet on the bus.
  manifest.identifier = "com.pelikent.backendtest.p" + std::to_string(getpid());
  manifest.global_page_api = true;
}

BackendRun::~BackendRun() {
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
}

void BackendRun::add_page(std::string path, std::string content) {
  std::vector<std::uint8_t> bytes(content.begin(), content.end());
  const std::string type = content_type_for(path);
  add_asset(std::move(path), std::move(bytes), type);
}

void BackendRun::add_asset(std::string path, std::vector<std::uint8_t> bytes, std::string content_type) {
  assets_[std::move(path)] = platform::Asset{std::move(bytes), std::move(content_type)};
}

platform::WindowDefinition BackendRun::window(std::string label, std::string url) {
  platform::WindowDefinition definition;
  definition.label = std::move(label);
  definition.url = std::move(url);
  definition.title = "backend test";
  definition.inner_size = {640, 480};
  return definition;
}

platform::Result<int> BackendRun::run(int timeout_seconds) {
  ui_thread = std::this_thread::get_id();
  manifest.assets = [this](std::string_view path) -> platform::Result<platform::Asset> {
    const auto found = assets_.find(path);
    if (found == assets_.end()) return platform::failure("asset not found: " + std::string(path));
    return found->second;
  };
  application.on_command = [this](platform::App& app, const platform::Caller& caller, std::string_view command,
                                  std::string_view args) -> std::optional<platform::Reply> {
    calls.push_back(RecordedCall{caller, std::string(command), std::string(args), std::this_thread::get_id()});
    const RecordedCall& call = calls.back();
    if (const auto extra = commands.find(command); extra != commands.end()) return extra->second(app, call);
    if (command == "report") {
      reports.emplace_back(args);
      if (reports.size() == reports_to_end) app.exit(0);
      return platform::Reply{true, "null"};
    }
    if (command == "echo") return platform::Reply{true, std::string(args)};
    if (command == "fail") return platform::Reply{false, "\"nope\""};
    return std::nullopt;
  };
  application.setup = [this, timeout_seconds](platform::App& app) -> platform::Result<> {
    after(timeout_seconds * 1000, [this, &app] {
      timed_out = true;
      app.exit(99);
    });
    return setup ? setup(app) : platform::Result<>{};
  };
  application.on_page_load = [this](platform::App& app, std::string_view label, platform::LoadPhase phase,
                                    std::string_view url) {
    page_loads.push_back(PageLoad{std::string(label), phase, std::string(url)});
    if (on_page_load) on_page_load(app, page_loads.back());
  };
  application.on_window_event = [this](platform::App& app, std::string_view label, platform::WindowEvent& event) {
    window_events.push_back(WindowEventSeen{std::string(label), event.kind});
    if (on_window_event) on_window_event(app, label, event);
  };
  return platform::make_platform()->run(manifest, application);
}

std::string describe(const platform::Caller& caller) {
  return "window=" + caller.window_label + " webview=" + caller.webview_label + " origin=" + caller.origin +
         " local=" + (caller.local ? "yes" : "no");
}

std::vector<std::string> command_names(const std::vector<RecordedCall>& calls) {
  std::vector<std::string> names;
  for (const RecordedCall& call : calls) names.push_back(call.command);
  return names;
}

void after(int milliseconds, std::function<void()> task) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(milliseconds), run_task,
                     new std::function<void()>(std::move(task)),
                     [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void every(int milliseconds, std::function<bool()> check) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(milliseconds), run_check,
                     new std::function<bool()>(std::move(check)),
                     [](gpointer data) { delete static_cast<std::function<bool()>*>(data); });
}

}  // namespace pelikent::testing
