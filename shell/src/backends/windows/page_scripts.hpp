// The scripts every document gets, in the seam's order: the bridge, the
// public page API, the platform's own scripts, the plugins' scripts, then
// the window's own. The engine runs each registered script in every frame;
// a window's own scripts are meant for its top-level document only, so
// they carry a guard that makes them do nothing in a frame.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace pelikent::windows {

std::vector<std::string> document_scripts(const std::vector<std::string>& platform_scripts,
                                          const std::vector<platform::Plugin>& plugins, bool global_page_api,
                                          const std::vector<std::string>& window_scripts);

// `script`, run only when its document is the top-level one.
std::string top_level_only(const std::string& script);

}  // namespace pelikent::windows
