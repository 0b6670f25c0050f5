// The in-process test double of platform::App. It keeps a set of windows by
// label, records every request in order, and fails the operations a test
// names. Safe to call from worker threads, like the real backends.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace pelikent::fake {

// One request as the shell made it: "show" "main", "eval" "main"
// "location.reload()", "open_with_default" "" "mailto:…", "exit" "" "0".
struct Request {
  std::string operation;
  std::string label;
  std::string argument;
  friend bool operator==(const Request&, const Request&) = default;
};
std::ostream& operator<<(std::ostream& out, const Request& request);

struct FakeWindow {
  platform::WindowDefinition definition;  // with its hooks, for FakePlatform to call
  bool visible = false;
  bool minimized = false;
  bool focused = false;
};

class FakeApp : public platform::App {
 public:
  // --- what the test arranges -------------------------------------------------
  // A window that exists without the shell having created it.
  void add_window(std::string label, bool visible = true);
  void remove_window(std::string_view label);
  // Every later call of the operation ("show", "create_window",
  // "open_with_default", …) fails with this text; it is still recorded.
  void fail(std::string operation, std::string error);
  void set_default_window_icon(std::optional<platform::Icon> icon);
  void set_downloads_folder(std::optional<std::filesystem::path> folder);
  void set_temp_folder(std::filesystem::path folder);
  // Unset: the seam's default (the temporary folder's "pelikent-belgeler").
  void set_documents_folder(std::filesystem::path folder);
  void minimize(std::string_view label);
  // Whether a host shows the tray icon (tray_shown); yes unless set.
  void set_tray_shown(bool shown);
  // The origins the double declares; the GTK backend's unless set.
  void set_local_origin(platform::LocalOrigin origin);

  // --- what the test observes -------------------------------------------------
  std::vector<Request> requests() const;
  // The requests without the queries (has_window, window_info,
  // window_labels, tray_shown, default_window_icon, downloads_folder,
  // temp_folder, documents_folder):
  // what the shell asked the platform to do.
  std::vector<Request> actions() const;
  // Only the requests of one operation, in order.
  std::vector<Request> requests_of(std::string_view operation) const;
  // Just their arguments: the texts notified, the paths opened, …
  std::vector<std::string> arguments_of(std::string_view operation) const;
  // What each notify call said it told, in order.
  std::vector<platform::Notice> notice_kinds() const {
    std::lock_guard lock(mutex_);
    return notice_kinds_;
  }
  // Blocks until `count` requests of the operation have come (from any
  // thread), then returns them as requests_of does. No deadline of its own:
  // the test's runner bounds a wait that never ends.
  std::vector<Request> wait_for_requests(std::string_view operation, std::size_t count) const;
  void clear_requests();
  std::vector<platform::WindowDefinition> created_windows() const;
  std::vector<platform::TrayDefinition> trays() const;
  std::optional<FakeWindow> window(std::string_view label) const;
  std::optional<int> exit_status() const;

  // --- platform::App ------------------------------------------------------------
  platform::LocalOrigin local_origin() const override;
  bool has_window(std::string_view label) override;
  platform::Result<> show(std::string_view label) override;
  platform::Result<> hide(std::string_view label) override;
  platform::Result<> unminimize(std::string_view label) override;
  platform::Result<> focus(std::string_view label) override;
  platform::Result<> close(std::string_view label) override;
  platform::Result<> eval(std::string_view label, std::string script) override;
  platform::Result<> print(std::string_view label) override;
  platform::Result<> create_window(platform::WindowDefinition definition) override;
  platform::Result<platform::WindowInfo> window_info(std::string_view label) override;
  std::vector<std::string> window_labels() override;
  platform::Result<> create_tray(platform::TrayDefinition definition) override;
  bool tray_shown(std::string_view id) override;
  std::optional<platform::Icon> default_window_icon() override;
  void exit(int status) override;
  platform::Result<> notify(std::string_view title, std::string_view body, platform::Notice kind) override;
  platform::Result<> open_with_default(std::string_view address_or_path) override;
  platform::Result<> show_in_folder(const std::filesystem::path& file) override;
  std::optional<std::filesystem::path> downloads_folder() override;
  std::filesystem::path temp_folder() override;
  std::filesystem::path documents_folder() override;

 private:
  // Records the request; returns the configured failure, if any.
  platform::Result<> record(std::string_view operation, std::string_view label, std::string_view argument = {});
  // Records, then fails for a missing window as a real backend would.
  platform::Result<> record_on_window(std::string_view operation, std::string_view label,
                                      std::string_view argument = {});

  void add_request(Request request);

  mutable std::recursive_mutex mutex_;
  std::vector<platform::Notice> notice_kinds_;
  mutable std::condition_variable_any requests_changed_;
  std::vector<Request> requests_;
  std::map<std::string, std::string, std::less<>> failures_;
  std::map<std::string, FakeWindow, std::less<>> windows_;
  std::vector<std::string> window_order_;
  std::vector<platform::WindowDefinition> created_windows_;
  std::vector<platform::TrayDefinition> trays_;
  std::optional<platform::Icon> default_icon_;
  std::optional<std::filesystem::path> downloads_folder_;
  std::filesystem::path temp_folder_ = std::filesystem::temp_directory_path();
  std::optional<std::filesystem::path> documents_folder_;
  std::optional<int> exit_status_;
  bool tray_shown_ = true;
  platform::LocalOrigin local_origin_{.pages = "pelikent://app", .bridge = "pelikent-ipc://app"};
};

}  // namespace pelikent::fake
