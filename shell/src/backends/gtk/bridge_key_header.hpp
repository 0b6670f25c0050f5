// The header in which the bridge script sends its key: known to the UI
// process's bridge and to the web process's guard of it alike. A plain
// constant, so that the web process extension includes nothing of the UI
// process's API.
#pragma once

namespace pelikent::gtk {

inline constexpr const char* bridge_key_header = "X-Pelikent-Bridge-Key";

}  // namespace pelikent::gtk
