// The reasons a strict Base64 text is refused (base64_payload.hpp lists
// them), written once for the whole-text decoder and the one in parts.
#pragma once

#include <cstddef>
#include <string>

namespace pelikent::codecs::base64 {

inline std::string invalid_symbol(unsigned char byte, std::size_t offset) {
  return "Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
}

inline std::string invalid_length(std::size_t length) { return "Invalid input length: " + std::to_string(length); }

inline std::string invalid_padding() { return "Invalid padding"; }

inline std::string invalid_last_symbol(unsigned char byte, std::size_t offset) {
  return "Invalid last symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace pelikent::codecs::base64
