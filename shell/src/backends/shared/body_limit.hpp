// How the bridge says that a call's body is larger than its admission lets
// it be, on every backend.
#pragma once

#include <cstddef>
#include <limits>
#include <string_view>

namespace pelikent::shared {

inline constexpr std::size_t no_body_limit = std::numeric_limits<std::size_t>::max() - 1;

// The failure of a body longer than its limit: the rest is left unread.
inline constexpr std::string_view body_over_limit = "the request body is larger than its limit";

}  // namespace pelikent::shared
