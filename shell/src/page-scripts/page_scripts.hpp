// Page scripts carried as constant texts, built in from the .js files beside
// this header, with the host settings written in.
#pragma once

#include <string_view>

namespace pelikent::page_scripts {

// The system opener's click listener (bubble phase, asks the opener's
// open-address command).
std::string_view opener();
// The standard web Notification interface on top of the notification commands.
std::string_view notification();
// The panel shell script: gate, links, pop-ups, printing, downloads, hiding.
std::string_view panel_shell();
// The page side of the core event commands (window.__PELIKENT_EVENTS__).
std::string_view core_events();

}  // namespace pelikent::page_scripts
