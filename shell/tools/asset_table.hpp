// The asset table as the build writes it: one brotli stream per file of the
// local page folder, sorted by key so that a lookup is a binary search, and
// the images of the application's icon already decoded to RGBA.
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

// One image of the icon file: width * height * 4 bytes, RGBA, rows top to
// bottom.
struct IconImage {
  int width;
  int height;
  std::span<const std::uint8_t> rgba;
};

// Every image of icon.ico in the file's order; the first, 16 × 16, is the
// default window icon.
std::span<const IconImage> icon_images();

}  // namespace pelikent::asset_data
