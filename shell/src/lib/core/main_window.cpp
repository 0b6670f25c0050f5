#include "core/main_window.hpp"

#include "core/commands/downloads.hpp"
#include "core/navigation_policy.hpp"
#include "core/user_texts.hpp"

namespace pelikent {

platform::WindowDefinition main_window_definition(platform::App& app, const Url& start_address,
                                                  const Settings& settings) {
  platform::WindowDefinition definition;
  definition.label = std::string(main_window_label);
  definition.url = start_address.serialize();
  definition.title = std::string(main_window_title);
  definition.inner_size = {1440, 900};
  definition.min_inner_size = platform::LogicalSize{1100, 720};
  definition.centered = true;
  definition.visible = false;
  definition.user_agent = std::string(main_window_user_agent);
  definition.navigation = make_navigation_hook(app, settings);
  definition.credentials = make_credentials_hook(settings);
  definition.download = [&app](platform::DownloadEvent& event) { commands::handle_download_event(app, event); };
  return definition;
}

platform::Result<> create_main_window(platform::App& app, const Settings& settings, const FatalReporter& fatal) {
  const auto start_address = parse_url(main_window_start_address(settings));
  if (!start_address) {
    const std::string message = std::string(user_texts::panel_address_invalid) + start_address.error();
    fatal(message);
    return platform::failure(message);
  }
  return app.create_window(main_window_definition(app, *start_address, settings));
}

}  // namespace pelikent
