// Closing the main window only hides it: the program and the loaded panel
// stay alive behind the tray icon.
#pragma once

#include <string_view>

#include "platform/platform.hpp"

namespace pelikent {

// The application-wide window-event hook. Other windows, and other events,
// keep the platform's default.
void hide_main_window_on_close(platform::App& app, std::string_view label,
                               platform::WindowEvent& event);

}  // namespace pelikent
