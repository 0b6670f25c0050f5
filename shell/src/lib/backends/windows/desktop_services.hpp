// The Win32 desktop services the application hands the seam's requests to
// that have no file of their own yet: notifications and the tray.
#pragma once

#include <string_view>

#include "platform/platform.hpp"
#include "seam_names.hpp"

namespace pelikent::windows {

platform::Result<> show_notification(std::string_view title, std::string_view body);
platform::Result<> create_tray(platform::App& app, TrayDefinition definition);

}  // namespace pelikent::windows
