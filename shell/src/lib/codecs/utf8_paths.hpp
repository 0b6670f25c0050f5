// File names travel as UTF-8 text (pages, notifications, replies). Paths
// are built and read through these, so a name like "İndirme.pdf" keeps its
// characters on systems whose narrow path encoding is not UTF-8 (Windows).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pelikent::codecs {

inline std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

inline std::string utf8_from_path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace pelikent::codecs
