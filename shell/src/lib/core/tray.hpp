// The notification-area icon: the way back into a hidden main window, a
// reload of the panel, and the only way to end the program.
#pragma once

#include <string_view>

#include "core/fatal.hpp"
#include "platform/platform.hpp"

namespace pelikent {

inline constexpr std::string_view tray_id = "pelikent-tray";
inline constexpr std::string_view tray_tooltip = "Pelikent";

// Shows, unminimises and focuses the main window, in that order, each step
// regardless of the one before. Nothing when there is no main window.
void show_main_window(platform::App& app);

// "show", "reload" and "quit"; any other id does nothing.
void handle_tray_menu(platform::App& app, std::string_view item_id);

// A released left button shows the main window; every other pointer event
// is left alone (the right button opens the menu by itself).
void handle_tray_event(platform::App& app, const platform::TrayEvent& event);

// A host stopped showing the icon: a hidden main window is shown again
// (unless the splash handover is still to show it). A host that starts
// showing it changes nothing.
void handle_tray_shown(platform::App& app, bool shown);

// Setup, second half. No default window icon stops the program with
// "pencere simgesi yok"; the platform's error is returned unchanged.
platform::Result<> create_tray(platform::App& app, const FatalReporter& fatal);

}  // namespace pelikent
