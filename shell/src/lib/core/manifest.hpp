// What the program carries about itself: identity, the splash window that
// the platform creates at start, web view settings, local assets, icons.
#pragma once

#include <string_view>

#include "platform/platform.hpp"

namespace pelikent {

// Built once, read-only for the life of the program.
const platform::Manifest& manifest();

// The one start window: the local splash page, undecorated, 460 × 340.
platform::WindowDefinition splash_window_definition();

}  // namespace pelikent
