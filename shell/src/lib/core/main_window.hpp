// The main window: the remote panel, created hidden by the setup hook and
// shown by the splash handover.
#pragma once

#include <string_view>

#include "core/fatal.hpp"
#include "core/settings.hpp"
#include "core/window_labels.hpp"
#include "codecs/url.hpp"
#include "platform/platform.hpp"

namespace pelikent {

inline constexpr std::string_view main_window_title = "Pelikent";
// The same browser and system on every machine, with the shell's own token
// at the end, so the panel serves its desktop layout.
inline constexpr std::string_view main_window_user_agent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/17.0 Safari/605.1.15 PelikentDesktop/1.0";

// Every property of the main window; the hooks reach the app through `app`.
platform::WindowDefinition main_window_definition(platform::App& app, const Url& start_address,
                                                  const Settings& settings);

// Setup, first half: parses the start address (a failure stops the program
// with "panel adresi geçersiz: " and the reason) and creates the window. The
// platform's creation error is returned unchanged.
platform::Result<> create_main_window(platform::App& app, const Settings& settings, const FatalReporter& fatal);

}  // namespace pelikent
