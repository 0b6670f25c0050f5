// Builds the application the platform runs, in its fixed order, from
// inputs that the program takes from the real world and tests inject.
#pragma once

#include <string_view>

#include "core/fatal.hpp"
#include "core/settings.hpp"
#include "core/splash_handover.hpp"
#include "platform/platform.hpp"

namespace pelikent {

struct PluginScripts {
  std::string_view opener;
  std::string_view notification;
  std::string_view panel_shell;
  // The page side of the core event commands (not a plugin: the platform's own).
  std::string_view core_events;
};

struct AssemblyInputs {
  MonotonicClock::time_point start_instant;
  platform::CommandHandler command_handler;
  platform::CallAdmitter call_admitter;
  platform::OversizedCallHandler oversized_call_handler;
  platform::PartedCallHandler parted_call_handler;
  PluginScripts scripts;
  Settings settings;
  SplashTimekeeping timekeeping;
  FatalReporter fatal;
};

// Plugins in injection order: the system opener, desktop notifications,
// then the shell's own "panel-shell"; the command handler; the setup hook
// (main window, then tray); the page-load hook (splash handover) with the
// start instant; the window-event hook (close hides the main window); a
// second launch shows the main window.
platform::Application assemble_application(AssemblyInputs inputs);

}  // namespace pelikent
