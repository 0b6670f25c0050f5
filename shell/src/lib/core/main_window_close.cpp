#include "core/main_window_close.hpp"

#include "core/main_window.hpp"

namespace pelikent {

void hide_main_window_on_close(platform::App& app, std::string_view label,
                               platform::WindowEvent& event) {
  if (label != main_window_label || event.kind != platform::WindowEventKind::close_requested) {
    return;
  }
  event.prevent_close();
  (void)app.hide(label);
}

}  // namespace pelikent
