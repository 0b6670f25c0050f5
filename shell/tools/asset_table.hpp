// The asset table as the build writes it: one brotli stream per file of the
// local page folder, sorted by key so that a lookup is a binary search, and
// the default window icon already decoded to RGBA.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace pelikent::asset_data {

struct Entry {
  std::string_view key;        // "/" + path relative to the page folder
  const std::uint8_t* brotli;  // one complete brotli stream
  std::size_t brotli_size;
  std::size_t size;  // bytes after decompression
};

// Sorted by key, byte order.
std::span<const Entry> entries();

inline constexpr int icon_width = 16;
inline constexpr int icon_height = 16;
// icon_width * icon_height * 4 bytes, RGBA, rows top to bottom.
std::span<const std::uint8_t> default_icon_rgba();

}  // namespace pelikent::asset_data
