#include "core/assembly.hpp"

#include <algorithm>

#include "core/app_lifetime.hpp"
#include "core/commands/documents.hpp"
#include "core/commands/record_limits.hpp"
#include "core/main_window.hpp"
#include "core/main_window_close.hpp"
#include "core/tray.hpp"

namespace pelikent {
namespace {

platform::Plugin plugin(std::string_view name, std::string_view script) {
  return platform::Plugin{.name = std::string(name), .page_scripts = {std::string(script)}};
}

}  // namespace

platform::Application assemble_application(AssemblyInputs inputs) {
  platform::Application app;
  if (!inputs.scripts.core_events.empty()) app.platform_page_scripts.emplace_back(inputs.scripts.core_events);
  app.plugins.push_back(plugin("opener", inputs.scripts.opener));
  app.plugins.push_back(plugin("notification", inputs.scripts.notification));
  app.plugins.push_back(plugin("panel-shell", inputs.scripts.panel_shell));
  app.on_command = std::move(inputs.command_handler);
  app.admit_call = std::move(inputs.call_admitter);
  app.on_oversized_call = std::move(inputs.oversized_call_handler);
  app.largest_record = std::max(commands::file_command_record_limit, commands::command_record_limit);
  app.open_parted_call = std::move(inputs.parted_call_handler);
  app.setup = [settings = inputs.settings, fatal = inputs.fatal](platform::App& a) -> platform::Result<> {
    // Documents of earlier runs that the viewers have long read.
    commands::remove_old_documents(a, std::filesystem::file_time_type::clock::now());
    if (auto created = create_main_window(a, settings, fatal); !created) return created;
    return create_tray(a, fatal);
  };
  app.on_page_load = make_splash_page_load_hook(inputs.start_instant, std::move(inputs.timekeeping), inputs.fatal);
  app.on_window_event = hide_main_window_on_close;
  app.on_second_launch = show_main_window;
  app.on_notification_activated = show_main_window;
  // The splash and print workers reach the App through its lifetime.
  app.on_exit = [](platform::App& a) { AppLifetime::end(a); };
  return app;
}

}  // namespace pelikent
