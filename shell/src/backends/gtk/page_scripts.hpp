// The scripts every web view runs, in this order, at the start of every
// document: the bridge (and the public page API over it), the platform's
// own page scripts (core events) and every plugin's scripts in registration
// order, in all frames; then the window's own scripts, in its top-level
// document only. WebKit runs user scripts of one injection time in the
// order they were added.
#pragma once

#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "platform/platform.hpp"

namespace pelikent::gtk {

// A new content manager (the caller owns the reference).
WebKitUserContentManager* make_page_scripts(const std::vector<std::string>& platform_scripts,
                                            const std::vector<platform::Plugin>& plugins, bool global_page_api,
                                            const std::vector<std::string>& window_scripts);

}  // namespace pelikent::gtk
