// A brotli stream made of uncompressed meta-blocks: the data behind a few
// header bytes, which a decoder gives back by a plain copy. For data that
// brotli cannot shrink (PNG), where a real decode would cost time for nothing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelikent {

namespace brotli_stored_detail {

// Appends bits least significant first, as brotli reads them.
struct BitWriter {
  std::vector<std::uint8_t>& out;
  int used = 8;  // bits used in the last byte
  void put(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      if (used == 8) {
        out.push_back(0);
        used = 0;
      }
      out.back() |= static_cast<std::uint8_t>(((value >> i) & 1) << used++);
    }
  }
  void align() { used = 8; }
};

}  // namespace brotli_stored_detail

inline std::vector<std::uint8_t> brotli_stored(const std::vector<std::uint8_t>& input) {
  constexpr std::size_t max_block = std::size_t{1} << 24;
  std::vector<std::uint8_t> out;
  out.reserve(input.size() + 5 * (input.size() / max_block + 1));
  brotli_stored_detail::BitWriter bits{out};
  bits.put(0, 1);  // window bits 16, the smallest: nothing refers back
  for (std::size_t at = 0; at < input.size(); at += max_block) {
    const std::size_t length = std::min(max_block, input.size() - at);
    int nibbles = 4;  // the fewest that hold length - 1, as the format demands
    while (nibbles < 6 && ((length - 1) >> (4 * nibbles)) != 0) ++nibbles;
    bits.put(0, 1);  // not the last meta-block
    bits.put(nibbles - 4, 2);
    bits.put(static_cast<std::uint32_t>(length - 1), 4 * nibbles);
    bits.put(1, 1);  // uncompressed
    bits.align();
    out.insert(out.end(), input.begin() + at, input.begin() + at + length);
  }
  bits.put(1, 1);  // the last meta-block,
  bits.put(1, 1);  // and empty
  return out;
}

}  // namespace pelikent
