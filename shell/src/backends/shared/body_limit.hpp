// How the bridge says that a call's body is larger than its admission lets
// it be, on every backend, and how long one request or message of a call may
// be. Plain constants: the GTK web process's guard reads them too.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string_view>

namespace pelikent::shared {

inline constexpr std::size_t no_body_limit = std::numeric_limits<std::size_t>::max() - 1;

// The failure of a body longer than its limit: the rest is left unread.
inline constexpr std::string_view body_over_limit = "the request body is larger than its limit";

// The most UTF-16 units that the bridge scripts put into one request or
// message (record_parts.js, PART_UNITS): a record sent whole is no longer,
// a longer one goes in parts of this length. Anything longer is no
// bridge script's.
inline constexpr std::size_t part_units = std::size_t{2} << 20;
// A part's UTF-8 bytes: at most three for each UTF-16 unit.
inline constexpr std::size_t part_bytes_bound = part_units * 3;

// A length or an index as the bridge scripts write it into an address or a
// message's head: decimal digits only, at most fifteen (far beyond any
// record). Nothing for anything else: "undefined", "", "-1", "+4", " 4",
// "4x", "0x10".
inline std::optional<std::size_t> claimed_number(std::string_view text) {
  if (text.empty() || text.size() > 15) return std::nullopt;
  std::size_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  return value;
}

}  // namespace pelikent::shared
