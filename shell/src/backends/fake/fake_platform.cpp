#include "backends/fake/fake_platform.hpp"

#include "codecs/json_string_literal.hpp"

namespace pelikent::fake {

using platform::failure;

platform::Result<int> FakePlatform::run(const platform::Manifest& manifest, platform::Application application) {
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

void FakePlatform::load_page(std::string_view label, platform::LoadPhase phase, std::string_view url) {
  if (const auto window = app_.window(label); window && window->definition.page_load) {
    window->definition.page_load(phase, url);
  }
  if (application_.on_page_load) application_.on_page_load(app_, label, phase, url);
}

platform::WindowEvent FakePlatform::window_event(std::string_view label, platform::WindowEventKind kind) {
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

void FakePlatform::tray_shown(bool shown) {
  app_.set_tray_shown(shown);
  const auto trays = app_.trays();
  if (!trays.empty() && trays.back().on_shown) trays.back().on_shown(app_, shown);
}

void FakePlatform::notification_activated() {
  if (application_.on_notification_activated) application_.on_notification_activated(app_);
}

std::optional<platform::Reply> FakePlatform::command(const platform::Caller& caller, std::string_view name,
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

namespace pelikent::fake {

std::optional<platform::Reply> FakePlatform::command_in_parts(const platform::Caller& caller, std::string_view name,
                                                              std::string_view args_json, std::size_t part_size,
                                                              std::optional<std::size_t> parts_sent,
                                                              shared::PartedBodies::Clock::time_point now) {
  std::size_t limit = platform::unjudged_record_limit;
  if (application_.admit_call) {
    auto admitted = application_.admit_call(caller, name);
    if (!admitted) return platform::Reply{false, codecs::json_string_literal(admitted.error())};
    limit = admitted->largest_record;
  }
  const std::string call = "fake-" + std::to_string(++parted_calls_);
  const std::size_t parts = args_json.empty() ? 1 : (args_json.size() + part_size - 1) / part_size;
  for (std::size_t index = 0; index < parts; ++index) {
    if (parts_sent && index >= *parts_sent) return std::nullopt;
    const std::string_view piece = args_json.substr(index * part_size, part_size);
    const shared::PartedBodies::Part part{.view = this,
                                          .origin = caller.origin,
                                          .call = call,
                                          .command = std::string(name),
                                          .index = index,
                                          .last = index + 1 == parts,
                                          .whole_size_least = args_json.size(),
                                          .whole_size_bound = args_json.size(),
                                          .largest_record = limit};
    auto outcome = parted_.take(
        part, shared::PartedBodies::AppendBody([piece](std::string& text) -> platform::Result<> {
          text.append(piece);
          return {};
        }),
        [&]() -> std::unique_ptr<platform::RecordConsumer> {
          if (!application_.open_parted_call) return nullptr;
          return application_.open_parted_call(app_, caller, name);
        },
        now);
    if (!outcome) {
      if (outcome.error() == shared::body_over_limit && application_.on_oversized_call)
        return application_.on_oversized_call(app_, caller, name, limit);
      return platform::Reply{false, codecs::json_string_literal(outcome.error())};
    }
    if (auto* reply = std::get_if<platform::Reply>(&*outcome)) return std::move(*reply);
    if (auto* record = std::get_if<std::string>(&*outcome)) {
      if (!application_.on_command) return std::nullopt;
      return application_.on_command(app_, caller, name, *record);
    }
  }
  return std::nullopt;
}

}  // namespace pelikent::fake
