// The standard Base64 alphabet and the tables every decoding path derives
// from it, so the scalar loop and the vector code cannot disagree.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace pelikent::codecs::base64 {

inline constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
inline constexpr char pad = '=';
inline constexpr std::uint8_t not_a_symbol = 0xFF;

// Byte -> 6-bit value, or not_a_symbol.
inline constexpr std::array<std::uint8_t, 256> symbol_values = [] {
  std::array<std::uint8_t, 256> table{};
  table.fill(not_a_symbol);
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  return table;
}();

inline constexpr bool is_symbol(unsigned char byte) { return symbol_values[byte] != not_a_symbol; }

// Set on a group's combined value when one of its four bytes is not a symbol.
inline constexpr std::uint32_t group_invalid = 0x01000000;

// One table per position in a group of four: each entry holds the symbol's
// bits already placed in the three output bytes (first output byte lowest),
// so a group decodes as four loads and three ORs, and any invalid byte shows
// up as group_invalid.
inline constexpr std::array<std::array<std::uint32_t, 256>, 4> group_tables = [] {
  std::array<std::array<std::uint32_t, 256>, 4> tables{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    const std::uint32_t v = symbol_values[byte];
    if (v == not_a_symbol) {
      for (auto& table : tables) table[byte] = group_invalid;
      continue;
    }
    tables[0][byte] = v << 2;
    tables[1][byte] = (v >> 4) | ((v & 0x0F) << 12);
    tables[2][byte] = ((v >> 2) << 8) | ((v & 0x03) << 22);
    tables[3][byte] = v << 16;
  }
  return tables;
}();

// Nibble tables for the vector code: a byte is a symbol exactly when
// (lo_nibble_classes[low nibble] & hi_nibble_classes[high nibble]) == 0.
// Each high nibble gets one class bit standing for its set of valid low
// nibbles; a low nibble carries the bits of every class it is not part of.
struct NibbleClasses {
  std::array<std::uint8_t, 16> lo{};
  std::array<std::uint8_t, 16> hi{};
};

inline constexpr NibbleClasses nibble_classes = [] {
  NibbleClasses classes;
  std::array<std::uint16_t, 16> valid_lo{};  // per high nibble
  for (unsigned byte = 0; byte < 256; ++byte)
    if (is_symbol(static_cast<unsigned char>(byte)))
      valid_lo[byte >> 4] = static_cast<std::uint16_t>(valid_lo[byte >> 4] | (1u << (byte & 0x0F)));
  std::array<std::uint16_t, 8> class_sets{};
  unsigned class_count = 0;
  for (unsigned hi = 0; hi < 16; ++hi) {
    unsigned c = 0;
    while (c < class_count && class_sets[c] != valid_lo[hi]) ++c;
    if (c == class_count) class_sets[class_count++] = valid_lo[hi];  // at most 8 distinct sets
    classes.hi[hi] = static_cast<std::uint8_t>(1u << c);
  }
  for (unsigned lo = 0; lo < 16; ++lo)
    for (unsigned c = 0; c < class_count; ++c)
      if (!(class_sets[c] & (1u << lo))) classes.lo[lo] = static_cast<std::uint8_t>(classes.lo[lo] | (1u << c));
  return classes;
}();

// Added to a valid byte to get its value, indexed by its high nibble, except
// that "/" uses index 1 (high nibble minus one): it shares the high nibble of
// "+" but not its offset.
inline constexpr std::array<std::int8_t, 16> value_offsets = [] {
  std::array<std::int8_t, 16> offsets{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (!is_symbol(static_cast<unsigned char>(byte))) continue;
    const unsigned index = byte == '/' ? (byte >> 4) - 1 : byte >> 4;
    offsets[index] = static_cast<std::int8_t>(static_cast<int>(symbol_values[byte]) - static_cast<int>(byte));
  }
  return offsets;
}();

// Every symbol must land on its own value through the offset table, or the
// vector paths would decode differently from the scalar one.
inline constexpr bool offsets_agree = [] {
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (!is_symbol(static_cast<unsigned char>(byte))) continue;
    const unsigned index = byte == '/' ? (byte >> 4) - 1 : byte >> 4;
    if (static_cast<std::uint8_t>(byte + value_offsets[index]) != symbol_values[byte]) return false;
  }
  return true;
}();
static_assert(offsets_agree);

}  // namespace pelikent::codecs::base64
