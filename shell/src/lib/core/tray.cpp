#include "core/tray.hpp"

#include "core/main_window.hpp"
#include "core/user_texts.hpp"

namespace pelikent {
namespace {

std::vector<platform::MenuItem> tray_menu_items() {
  return {
      {.id = "show", .text = std::string(user_texts::tray_show), .enabled = true},
      {.id = "reload", .text = std::string(user_texts::tray_reload), .enabled = true},
      {.id = "quit", .text = std::string(user_texts::tray_quit), .enabled = true},
  };
}

}  // namespace

void show_main_window(platform::App& app) {
  const auto main = app.find_window(main_window_label);
  if (!main) return;
  (void)main->show();
  (void)main->unminimize();
  (void)main->focus();
}

void handle_tray_menu(platform::App& app, std::string_view item_id) {
  if (item_id == "show") {
    show_main_window(app);
  } else if (item_id == "reload") {
    // Reloads the page that is loaded now, not the login page.
    if (const auto main = app.find_window(main_window_label)) (void)main->eval("location.reload()");
    show_main_window(app);
  } else if (item_id == "quit") {
    app.exit(0);
  }
}

void handle_tray_event(platform::App& app, const platform::TrayEvent& event) {
  if (event.kind == platform::TrayEvent::Kind::click && event.button == platform::MouseButton::left &&
      event.state == platform::ButtonState::up) {
    show_main_window(app);
  }
}

platform::Result<> create_tray(platform::App& app, const FatalReporter& fatal) {
  auto icon = app.default_window_icon();
  if (!icon) {
    constexpr std::string_view no_icon = user_texts::no_window_icon;
    fatal(no_icon);
    return platform::failure(std::string(no_icon));
  }
  platform::TrayDefinition definition;
  definition.id = std::string(tray_id);
  definition.icon = std::move(*icon);
  definition.tooltip = std::string(tray_tooltip);
  definition.menu = tray_menu_items();
  definition.menu_on_left_click = false;
  definition.on_menu = handle_tray_menu;
  definition.on_tray = handle_tray_event;
  return app.create_tray(std::move(definition));
}

}  // namespace pelikent
