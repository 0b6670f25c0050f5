// Desktop notifications as balloons of the tray icon (NIF_INFO), which
// Windows 10 and later show as toasts.
#pragma once

#include <string_view>

#include "backends/windows/tray.hpp"
#include "platform/platform.hpp"

namespace pelikent::windows {

// Title and body cut to the record's 63 and 255 characters. Fails when the
// shell has not taken the icon (no notification area).
// A failure's balloon comes in quiet time too.
platform::Result<> show_notification(const Tray& tray, std::string_view title, std::string_view body,
                                     platform::Notice kind = platform::Notice::information);

}  // namespace pelikent::windows
