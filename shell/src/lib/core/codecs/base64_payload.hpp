// Strict standard Base64 (RFC 4648, section 4) for the files that pages hand
// over. Anything but the canonical form is refused, with a reason the page
// can log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/codecs/payload_bytes.hpp"
#include "platform/platform.hpp"

namespace pelikent::codecs {

// The decoded bytes are held in a PayloadBytes buffer: sized without
// zero-filling, and for a large payload on pages that are already there.
//
// Reasons (decimal numbers):
//   "Invalid symbol {byte}, offset {offset}."       not in the alphabet, or "="
//                                                    where no padding may stand
//   "Invalid input length: {length}"                a last group of one symbol
//   "Invalid last symbol {byte}, offset {offset}."  non-zero surplus bits
//   "Invalid padding"                               missing, incomplete or
//                                                    superfluous padding
platform::Result<PayloadBytes> decode_base64_payload(std::string_view text);

// The same rules, one group of four at a time with no vector code. Kept
// callable on its own so tests and benchmarks can hold the two paths side
// by side.
platform::Result<PayloadBytes> decode_base64_payload_scalar(std::string_view text);

// Room that decoding a text of `text_size` bytes may write into.
constexpr std::size_t decoded_size_bound(std::size_t text_size) { return text_size / 4 * 3 + 2; }

// The same rules, into a buffer of the caller's with room for
// decoded_size_bound(text.size()) bytes; gives how many bytes it holds.
platform::Result<std::size_t> decode_base64_payload_into(std::string_view text, std::uint8_t* out);

}  // namespace pelikent::codecs
