// The application of the GTK backend: the GtkApplication (single instance,
// keyed by the manifest's identifier), the web context, and the windows by
// label.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "backends/shared/app_router.hpp"
#include "backends/shared/window_registry.hpp"
#include "backends/shared/window_reports.hpp"
#include "bridge.hpp"
#include "navigation_judge.hpp"
#include "platform/platform.hpp"
#include "web_window.hpp"

namespace pelikent::gtk {

class GtkApp final : public platform::App,
                     private shared::WindowReports<WindowListener, WebWindow>,
                     private BridgeHost {
 public:
  GtkApp(const platform::Manifest& manifest, platform::Application application);
  ~GtkApp() override;
  GtkApp(const GtkApp&) = delete;
  GtkApp& operator=(const GtkApp&) = delete;

  // Runs the event loop until exit(); a second launch ends at once with 0.
  platform::Result<int> run();

  // Any thread.
  platform::LocalOrigin local_origin() const override;
  bool has_window(std::string_view label) override;
  platform::Result<> show(std::string_view label) override;
  platform::Result<> hide(std::string_view label) override;
  platform::Result<> unminimize(std::string_view label) override;
  platform::Result<> focus(std::string_view label) override;
  platform::Result<> close(std::string_view label) override;
  platform::Result<> eval(std::string_view label, std::string script) override;
  platform::Result<> print(std::string_view label) override;

  // UI thread.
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
  static void on_activate(GApplication*, gpointer self);
  static void on_show_requested(GSimpleAction*, GVariant* token, gpointer self);
  static void on_quit_requested(GSimpleAction*, GVariant*, gpointer self);
  // Runs `hook` with `token` kept for the focus requests it makes.
  void activate_with(std::string token, const std::function<void(platform::App&)>& hook);
  platform::Result<> start();
  void stop_with(std::string error);
  // A top-level request of the page `page` of some web process.
  bool allows_top_level_request(guint64 page, std::string_view address);
  // Checks the label now, carries `action` out on the UI thread.
  platform::Result<> request(std::string_view label, std::function<void(GtkApp&, WebWindow&)> action,
                             bool later = false);

  // BridgeHost
  std::optional<std::string> label_of(WebKitWebView* view) override;

  const platform::Manifest& manifest_;
  platform::Application application_;
  GtkApplication* gtk_app_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  std::unique_ptr<NavigationJudge> navigation_judge_;
  bool started_ = false;
  bool ending_ = false;  // exit() or a fatal error: no more hooks
  std::optional<std::string> fatal_;
  int exit_status_ = 0;
  // The activation token of the launch or notification being answered: the
  // next focus request presents its window with it.
  std::string activation_token_;

  shared::AppRouter router_{*this, application_, ending_};
  shared::WindowRegistry<WebWindow> windows_;
};

}  // namespace pelikent::gtk
