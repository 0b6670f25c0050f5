// The one piece of JSON the backend writes itself: its own failure texts.
#pragma once

#include <string>
#include <string_view>

namespace pelikent::gtk {

// `text` (UTF-8) as a JSON string literal, quotes included.
std::string json_string(std::string_view text);

}  // namespace pelikent::gtk
