#include "backends/fake/fake_platform.hpp"

namespace pelikent::fake {

using platform::failure;

platform::Result<int> FakePlatform::run(const platform::Manifest& manifest,
                                        platform::Application application) {
  if (run_failure_) return failure(*run_failure_);
  manifest_ = &manifest;
  application_ = std::move(application);
  if (manifest.default_window_icon) app_.set_default_window_icon(manifest.default_window_icon);
  for (const auto& definition : manifest.start_windows) {
    if (auto created = app_.create_window(definition); !created) return failure(created.error());
  }
  if (application_.setup) {
    setup_called_ = true;
    if (auto done = application_.setup(app_); !done) return failure(done.error());
  }
  if (run_status_) return *run_status_;
  return app_.exit_status().value_or(0);
}

void FakePlatform::load_page(std::string_view label, platform::LoadPhase phase,
                             std::string_view url) {
  if (const auto window = app_.window(label); window && window->definition.page_load) {
    window->definition.page_load(phase, url);
  }
  if (application_.on_page_load) application_.on_page_load(app_, label, phase, url);
}

platform::WindowEvent FakePlatform::window_event(std::string_view label,
                                                 platform::WindowEventKind kind) {
  platform::WindowEvent event;
  event.kind = kind;
  if (application_.on_window_event) application_.on_window_event(app_, label, event);
  if (kind == platform::WindowEventKind::close_requested && !event.close_prevented) {
    (void)app_.close(label);
  }
  return event;
}

bool FakePlatform::navigate(std::string_view label, std::string_view url) {
  const auto window = app_.window(label);
  if (!window || !window->definition.navigation) return true;
  return window->definition.navigation(url);
}

void FakePlatform::download(std::string_view label, platform::DownloadEvent& event) {
  const auto window = app_.window(label);
  if (window && window->definition.download) window->definition.download(event);
}

void FakePlatform::tray_event(const platform::TrayEvent& event) {
  const auto trays = app_.trays();
  if (!trays.empty() && trays.back().on_tray) trays.back().on_tray(app_, event);
}

void FakePlatform::pick_menu_item(std::string_view item_id) {
  const auto trays = app_.trays();
  if (!trays.empty() && trays.back().on_menu) trays.back().on_menu(app_, item_id);
}

void FakePlatform::end_run() {
  if (application_.on_exit) application_.on_exit(app_);
}

void FakePlatform::second_launch() {
  if (application_.on_second_launch) application_.on_second_launch(app_);
}

std::optional<platform::Reply> FakePlatform::command(const platform::Caller& caller,
                                                     std::string_view name,
                                                     std::string args_json) {
  if (!application_.on_command) return std::nullopt;
  return application_.on_command(app_, caller, name, args_json);
}

}  // namespace pelikent::fake

namespace pelikent::platform {

// The test double shows nothing: the standard error carries the message, and
// a test that ends the process on purpose must not wait on anything.
void show_fatal_message(std::string_view) {}

}  // namespace pelikent::platform
