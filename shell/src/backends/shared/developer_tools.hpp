// The web engine's developer tools (the inspector, its keys and its context
// menu item): on in a development build, one with a development start
// address (PELIKENT_START_URL), and off in a release build, on every
// backend alike.
#pragma once

namespace pelikent::shared {

inline constexpr bool developer_tools_enabled = PELIKENT_DEVELOPER_TOOLS != 0;

}  // namespace pelikent::shared
