#include "core/main_window.hpp"

#include "core/commands/downloads.hpp"
#include "core/navigation_policy.hpp"

namespace pelikent {

platform::WindowSpec main_window_spec(platform::App& app, const Url& start_address,
                                      const Settings& settings) {
  platform::WindowSpec spec;
  spec.label = std::string(main_window_label);
  spec.url = start_address.serialize();
  spec.title = std::string(main_window_title);
  spec.inner_size = {1440, 900};
  spec.min_inner_size = platform::LogicalSize{1100, 720};
  spec.centered = true;
  spec.visible = false;
  spec.user_agent = std::string(main_window_user_agent);
  spec.navigation = make_navigation_hook(app, settings);
  spec.download = [&app](platform::DownloadEvent& event) {
    commands::handle_download_event(app, event);
  };
  return spec;
}

platform::Result<> create_main_window(platform::App& app, const Settings& settings,
                                      const FatalReporter& fatal) {
  const auto start_address = parse_url(main_window_start_address(settings));
  if (!start_address) {
    const std::string message = "panel adresi geçersiz: " + start_address.error();
    fatal(message);
    return platform::failure(message);
  }
  return app.create_window(main_window_spec(app, *start_address, settings));
}

}  // namespace pelikent
