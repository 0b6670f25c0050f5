#include "core/main_window_close.hpp"

#include "core/main_window.hpp"
#include "core/tray.hpp"

namespace pelikent {

void hide_main_window_on_close(platform::App& app, std::string_view label, platform::WindowEvent& event) {
  if (label != main_window_label || event.kind != platform::WindowEventKind::close_requested) {
    return;
  }
  event.prevent_close();
  // A hidden window comes back only through the tray icon. Where no panel
  // shows it (GNOME without its tray extension, a bare window manager) the
  // user's close is an end, as it is for any program without one.
  if (app.tray_shown(tray_id)) {
    (void)app.hide(label);
  } else {
    app.exit(0);
  }
}

}  // namespace pelikent
