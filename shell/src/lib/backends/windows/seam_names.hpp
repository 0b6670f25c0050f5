// The seam's window and tray definitions under the names the backend uses.
#pragma once

#include "platform/platform.hpp"

namespace pelikent::windows {

using WindowDefinition = platform::WindowSpec;
using TrayDefinition = platform::TraySpec;

}  // namespace pelikent::windows
