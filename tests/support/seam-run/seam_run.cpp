#include "seam_run.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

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

int process_id() {
#ifdef _WIN32
  return _getpid();
#else
  return static_cast<int>(getpid());
#endif
}

void set_environment(const char* name, const std::filesystem::path& value) {
#ifdef _WIN32
  _putenv_s(name, value.string().c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

// A folder of this process's own under the system's temporary folder.
std::filesystem::path make_scratch_folder() {
  std::random_device random;
  for (int attempt = 0;; ++attempt) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("pelikent-seam-" + std::to_string(process_id()) + "-" + std::to_string(random()));
    std::error_code error;
    if (std::filesystem::create_directory(folder, error)) return folder;
    if (attempt == 100) std::abort();
  }
}

}  // namespace

SeamRun::SeamRun() {
  home = make_scratch_folder();
  working_folder = home / "work";
  std::filesystem::create_directories(working_folder);
  // Before the platform reads them once for the whole process.
  set_environment("HOME", home);
  set_environment("XDG_DATA_HOME", home / "data");
  set_environment("XDG_CACHE_HOME", home / "cache");
  set_environment("XDG_CONFIG_HOME", home / "config");
  std::filesystem::current_path(working_folder);

  manifest.product_name = "Pelikent";
  manifest.version = "1.0.0";
  // One application per test process, so parallel tests never meet.
  manifest.identifier = "com.pelikent.backendtest.p" + std::to_string(process_id());
  manifest.global_page_api = true;

  watchdog = [this](platform::App& app, int seconds, std::function<void()>) {
    std::vector<std::string> labels;
    for (const auto& definition : manifest.start_windows) labels.push_back(definition.label);
    watchdog_thread_ = std::thread([this, &app, seconds, labels] {
      std::unique_lock lock(watchdog_mutex_);
      if (watchdog_wake_.wait_for(lock, std::chrono::seconds(seconds), [this] { return run_over_; })) return;
      // Any thread may ask a window to evaluate; the call comes back on the
      // UI thread through the bridge.
      std::set<std::string> asked(labels.begin(), labels.end());
      for (const PageLoad& load : page_loads) asked.insert(load.label);
      lock.unlock();
      for (const std::string& label : asked) (void)app.eval(label, "window.__PELIKENT_INTERNALS__.invoke('watchdog')");
      lock.lock();
      if (watchdog_wake_.wait_for(lock, std::chrono::seconds(10), [this] { return run_over_; })) return;
      std::fprintf(stderr, "seam run: no window answered the watchdog; ending the process\n");
      std::fflush(stderr);
      std::_Exit(99);
    });
  };
}

SeamRun::~SeamRun() {
  stop_watchdog();
  std::error_code ignored;
  std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
  std::filesystem::remove_all(home, ignored);
}

void SeamRun::stop_watchdog() {
  {
    std::lock_guard lock(watchdog_mutex_);
    run_over_ = true;
  }
  watchdog_wake_.notify_all();
  if (watchdog_thread_.joinable()) watchdog_thread_.join();
}

void SeamRun::add_page(std::string path, std::string content) {
  std::vector<std::uint8_t> bytes(content.begin(), content.end());
  const std::string type = content_type_for(path);
  add_asset(std::move(path), std::move(bytes), type);
}

void SeamRun::add_asset(std::string path, std::vector<std::uint8_t> bytes, std::string content_type) {
  assets_[std::move(path)] = platform::Asset{std::move(bytes), std::move(content_type)};
}

platform::WindowDefinition SeamRun::window(std::string label, std::string url) {
  platform::WindowDefinition definition;
  definition.label = std::move(label);
  definition.url = std::move(url);
  definition.title = "backend test";
  definition.inner_size = {640, 480};
  return definition;
}

platform::Result<int> SeamRun::run(int timeout_seconds) {
  ui_thread = std::this_thread::get_id();
  manifest.assets = [this](std::string_view path) -> platform::Result<platform::Asset> {
    const auto found = assets_.find(path);
    if (found == assets_.end()) return platform::failure("asset not found: " + std::string(path));
    return found->second;
  };
  const auto time_is_up = [this](platform::App& app) {
    timed_out = true;
    app.exit(99);
  };
  application.on_command = [this, time_is_up](platform::App& app, const platform::Caller& caller,
                                              std::string_view command,
                                              std::string_view args) -> std::optional<platform::Reply> {
    if (command == "watchdog") {
      time_is_up(app);
      return platform::Reply{true, "null"};
    }
    calls.push_back(RecordedCall{caller, std::string(command), std::string(args), std::this_thread::get_id()});
    RecordedCall& call = calls.back();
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
  application.setup = [this, timeout_seconds, time_is_up](platform::App& app) -> platform::Result<> {
    watchdog(app, timeout_seconds, [&app, time_is_up] { time_is_up(app); });
    return setup ? setup(app) : platform::Result<>{};
  };
  application.on_page_load = [this](platform::App& app, std::string_view label, platform::LoadPhase phase,
                                    std::string_view url) {
    {
      std::lock_guard lock(watchdog_mutex_);
      page_loads.push_back(PageLoad{std::string(label), phase, std::string(url)});
    }
    if (on_page_load) on_page_load(app, page_loads.back());
  };
  application.on_window_event = [this](platform::App& app, std::string_view label, platform::WindowEvent& event) {
    window_events.push_back(WindowEventSeen{std::string(label), event.kind});
    if (on_window_event) on_window_event(app, label, event);
  };
  platform::Result<int> status = platform::make_platform()->run(manifest, application);
  stop_watchdog();
  return status;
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

}  // namespace pelikent::testing
