// The web context and where it keeps website data.
#pragma once

#include <string_view>

#include <webkit2/webkit2.h>

#include "platform/platform.hpp"

namespace pelikent::gtk {

// A web context whose cookies, storage and caches live in per-user folders
// named after the identifier: $XDG_DATA_HOME/<identifier> and
// $XDG_CACHE_HOME/<identifier>. Without explicit folders WebKit would use
// the program's name under ~/.local/share and ~/.cache.
platform::Result<WebKitWebContext*> make_web_context(std::string_view identifier);

}  // namespace pelikent::gtk
