// The asset table: the local pages and the logo, built in from src/.
#pragma once

#include <string_view>

#include "platform/platform.hpp"

namespace pelikent {

// Looks up a request path under the shell's own origin ("/splashscreen.html",
// "splashscreen", …). Fails with "asset not found: " followed by the path.
platform::Result<platform::Asset> lookup_asset(std::string_view request_path);

// The 16 × 16 RGBA image (1024 bytes) taken from the first image of icon.ico,
// with the file's larger images (24 to 256 pixels) as its `larger` sizes.
platform::Icon default_window_icon();

}  // namespace pelikent
