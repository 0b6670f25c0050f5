// Saving downloads into the user's Downloads folder under a free name.
#pragma once

#include "platform/platform.hpp"

namespace pelikent::commands {

// The main window's download hook, for downloads the web view starts itself.
void handle_download_event(platform::App& app, platform::DownloadEvent& event);

}  // namespace pelikent::commands
