// The bulk of a Base64 text: runs of whole groups that hold symbols only.
// Each decoder here stops at the first block holding anything else and
// leaves the exact diagnosis to the caller's scalar rules.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pelikent::codecs::base64 {

// Decodes from the front of in[0, size) and returns how many input bytes it
// consumed (a multiple of four). out must have room for size / 4 * 3 bytes;
// nothing beyond that is written.
//
// out may also point into the input at or before in (decoding in place):
// every store ends at or before the end of the input loaded so far, and
// nothing is written at or past in + (the count it returns), so the bytes
// it has not consumed are left as they were. Each decoder states the
// inequality for its widths and rounds.
using BlockDecoder = std::size_t (*)(const unsigned char* in, std::size_t size, std::uint8_t* out);

std::size_t decode_groups_scalar(const unsigned char* in, std::size_t size, std::uint8_t* out);

// The fastest decoder this processor runs (checked once, at first use).
BlockDecoder fastest_block_decoder();

// Every decoder this build has and this processor runs, slowest first, with
// a short name: for tests and benchmarks that compare them.
struct NamedBlockDecoder {
  const char* name;
  BlockDecoder decode;
};
std::size_t available_block_decoders(NamedBlockDecoder (&into)[4]);

}  // namespace pelikent::codecs::base64
