#include "backends/fake/fake_app.hpp"

#include <algorithm>

namespace pelikent::fake {

using platform::failure;
using platform::Result;

std::ostream& operator<<(std::ostream& out, const Request& request) {
  out << request.operation << "(" << request.label;
  if (!request.argument.empty()) out << ", " << request.argument;
  return out << ")";
}

void FakeApp::add_window(std::string label, bool visible) {
  std::lock_guard lock(mutex_);
  FakeWindow window;
  window.definition.label = label;
  window.visible = visible;
  if (!windows_.contains(label)) window_order_.push_back(label);
  windows_[label] = std::move(window);
}

void FakeApp::remove_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  if (const auto it = windows_.find(label); it != windows_.end()) windows_.erase(it);
  std::erase(window_order_, std::string(label));
}

void FakeApp::fail(std::string operation, std::string error) {
  std::lock_guard lock(mutex_);
  failures_[std::move(operation)] = std::move(error);
}

void FakeApp::set_default_window_icon(std::optional<platform::Icon> icon) {
  std::lock_guard lock(mutex_);
  default_icon_ = std::move(icon);
}

void FakeApp::set_downloads_folder(std::optional<std::filesystem::path> folder) {
  std::lock_guard lock(mutex_);
  downloads_folder_ = std::move(folder);
}

void FakeApp::set_temp_folder(std::filesystem::path folder) {
  std::lock_guard lock(mutex_);
  temp_folder_ = std::move(folder);
}

void FakeApp::minimize(std::string_view label) {
  std::lock_guard lock(mutex_);
  if (const auto it = windows_.find(label); it != windows_.end()) it->second.minimized = true;
}

void FakeApp::set_local_origin(platform::LocalOrigin origin) {
  std::lock_guard lock(mutex_);
  local_origin_ = std::move(origin);
}

platform::LocalOrigin FakeApp::local_origin() const {
  std::lock_guard lock(mutex_);
  return local_origin_;
}

std::vector<Request> FakeApp::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<Request> FakeApp::actions() const {
  static constexpr std::string_view queries[] = {"has_window",  "window_info",         "window_labels",
                                                 "tray_shown",  "default_window_icon", "downloads_folder",
                                                 "temp_folder", "documents_folder"};
  std::lock_guard lock(mutex_);
  std::vector<Request> out;
  for (const auto& r : requests_) {
    if (std::ranges::find(queries, r.operation) == std::end(queries)) out.push_back(r);
  }
  return out;
}

std::vector<Request> FakeApp::requests_of(std::string_view operation) const {
  std::lock_guard lock(mutex_);
  std::vector<Request> out;
  for (const auto& r : requests_) {
    if (r.operation == operation) out.push_back(r);
  }
  return out;
}

std::vector<std::string> FakeApp::arguments_of(std::string_view operation) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& r : requests_) {
    if (r.operation == operation) out.push_back(r.argument);
  }
  return out;
}

std::vector<Request> FakeApp::wait_for_requests(std::string_view operation, std::size_t count) const {
  std::unique_lock lock(mutex_);
  requests_changed_.wait(lock, [&] {
    return static_cast<std::size_t>(std::count_if(requests_.begin(), requests_.end(),
                                                  [&](const Request& r) { return r.operation == operation; })) >= count;
  });
  return requests_of(operation);
}

void FakeApp::add_request(Request request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(std::move(request));
  requests_changed_.notify_all();
}

void FakeApp::clear_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

std::vector<platform::WindowDefinition> FakeApp::created_windows() const {
  std::lock_guard lock(mutex_);
  return created_windows_;
}

std::vector<platform::TrayDefinition> FakeApp::trays() const {
  std::lock_guard lock(mutex_);
  return trays_;
}

std::optional<FakeWindow> FakeApp::window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}

std::optional<int> FakeApp::exit_status() const {
  std::lock_guard lock(mutex_);
  return exit_status_;
}

Result<> FakeApp::record(std::string_view operation, std::string_view label, std::string_view argument) {
  std::lock_guard lock(mutex_);
  add_request({std::string(operation), std::string(label), std::string(argument)});
  if (const auto it = failures_.find(operation); it != failures_.end()) return failure(it->second);
  return {};
}

Result<> FakeApp::record_on_window(std::string_view operation, std::string_view label, std::string_view argument) {
  std::lock_guard lock(mutex_);
  auto recorded = record(operation, label, argument);
  if (!recorded) return recorded;
  if (!windows_.contains(label)) return failure("no window labelled " + std::string(label));
  return {};
}

bool FakeApp::has_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  add_request({"has_window", std::string(label), {}});
  return windows_.contains(label);
}

Result<> FakeApp::show(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto done = record_on_window("show", label);
  if (done) windows_.find(label)->second.visible = true;
  return done;
}

Result<> FakeApp::hide(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto done = record_on_window("hide", label);
  if (done) {
    auto& window = windows_.find(label)->second;
    window.visible = false;
    window.focused = false;
  }
  return done;
}

Result<> FakeApp::unminimize(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto done = record_on_window("unminimize", label);
  if (done) windows_.find(label)->second.minimized = false;
  return done;
}

Result<> FakeApp::focus(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto done = record_on_window("focus", label);
  if (done) {
    for (auto& [name, window] : windows_) window.focused = name == label;
  }
  return done;
}

Result<> FakeApp::close(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto done = record_on_window("close", label);
  if (done) remove_window(label);
  return done;
}

Result<> FakeApp::eval(std::string_view label, std::string script) { return record_on_window("eval", label, script); }

Result<> FakeApp::print(std::string_view label) { return record_on_window("print", label); }

Result<> FakeApp::create_window(platform::WindowDefinition definition) {
  std::lock_guard lock(mutex_);
  auto done = record("create_window", definition.label, definition.url);
  if (!done) return done;
  if (windows_.contains(definition.label)) return failure("a window labelled " + definition.label + " exists");
  created_windows_.push_back(definition);
  FakeWindow window;
  window.visible = definition.visible;
  window.focused = definition.visible && definition.focus;
  window_order_.push_back(definition.label);
  const std::string label = definition.label;
  window.definition = std::move(definition);
  windows_[label] = std::move(window);
  return {};
}

Result<platform::WindowInfo> FakeApp::window_info(std::string_view label) {
  std::lock_guard lock(mutex_);
  if (auto done = record_on_window("window_info", label); !done) return failure(done.error());
  const auto& window = windows_.find(label)->second;
  platform::WindowInfo info;
  info.title = window.definition.title;
  info.inner_size = window.definition.inner_size;
  info.outer_size = window.definition.inner_size;
  info.visible = window.visible;
  info.focused = window.focused;
  info.minimized = window.minimized;
  info.decorated = window.definition.decorations;
  info.resizable = window.definition.resizable;
  return info;
}

std::vector<std::string> FakeApp::window_labels() {
  std::lock_guard lock(mutex_);
  add_request({"window_labels", {}, {}});
  return window_order_;
}

Result<> FakeApp::create_tray(platform::TrayDefinition definition) {
  std::lock_guard lock(mutex_);
  auto done = record("create_tray", definition.id);
  if (done) trays_.push_back(std::move(definition));
  return done;
}

bool FakeApp::tray_shown(std::string_view id) {
  std::lock_guard lock(mutex_);
  add_request({"tray_shown", std::string(id), {}});
  return tray_shown_;
}

void FakeApp::set_tray_shown(bool shown) {
  std::lock_guard lock(mutex_);
  tray_shown_ = shown;
}

std::optional<platform::Icon> FakeApp::default_window_icon() {
  std::lock_guard lock(mutex_);
  add_request({"default_window_icon", {}, {}});
  return default_icon_;
}

void FakeApp::exit(int status) {
  std::lock_guard lock(mutex_);
  add_request({"exit", {}, std::to_string(status)});
  if (!exit_status_) exit_status_ = status;
}

Result<> FakeApp::notify(std::string_view title, std::string_view body, platform::Notice kind) {
  {
    std::lock_guard lock(mutex_);
    notice_kinds_.push_back(kind);
  }
  return record("notify", {}, std::string(title) + "\n" + std::string(body));
}

Result<> FakeApp::open_with_default(std::string_view address_or_path) {
  return record("open_with_default", {}, address_or_path);
}

Result<> FakeApp::show_in_folder(const std::filesystem::path& file) {
  // UTF-8, as every text of the seam (a plain string() is the system's code page on Windows).
  const std::u8string text = file.u8string();
  return record("show_in_folder", {}, std::string(reinterpret_cast<const char*>(text.data()), text.size()));
}

std::optional<std::filesystem::path> FakeApp::downloads_folder() {
  std::lock_guard lock(mutex_);
  add_request({"downloads_folder", {}, {}});
  return downloads_folder_;
}

void FakeApp::set_documents_folder(std::filesystem::path folder) {
  std::lock_guard lock(mutex_);
  documents_folder_ = std::move(folder);
}

std::filesystem::path FakeApp::documents_folder() {
  std::lock_guard lock(mutex_);
  add_request({"documents_folder", {}, {}});
  return documents_folder_.value_or(temp_folder_ / "pelikent-belgeler");
}

std::filesystem::path FakeApp::temp_folder() {
  std::lock_guard lock(mutex_);
  add_request({"temp_folder", {}, {}});
  return temp_folder_;
}

}  // namespace pelikent::fake
