// Closing the main window hides it while a tray icon is there to bring it
// back; with no host showing the icon, the close ends the program instead,
// so that no window is lost out of reach.
#pragma once

#include <string_view>

#include "platform/platform.hpp"

namespace pelikent {

// The application-wide window-event hook. Other windows, and other events,
// keep the platform's default.
void hide_main_window_on_close(platform::App& app, std::string_view label, platform::WindowEvent& event);

}  // namespace pelikent
