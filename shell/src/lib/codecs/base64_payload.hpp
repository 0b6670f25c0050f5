// Strict standard Base64 (RFC 4648, section 4) for the files that pages hand
// over. Anything but the canonical form is refused, with a reason the page
// can log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "codecs/base64_blocks.hpp"
#include "platform/platform.hpp"

namespace pelikent::codecs {

// Reasons (decimal numbers):
//   "Invalid symbol {byte}, offset {offset}."       not in the alphabet, or "="
//                                                    where no padding may stand
//   "Invalid input length: {length}"                a last group of one symbol
//   "Invalid last symbol {byte}, offset {offset}."  non-zero surplus bits
//   "Invalid padding"                               missing, incomplete or
//                                                    superfluous padding
//
// `bulk` picks the block decoder for the run of whole groups; tests and
// benchmarks hold the decoders side by side, every other caller takes the
// fastest.

// Room that decoding a text of `text_size` bytes may write into.
constexpr std::size_t decoded_size_bound(std::size_t text_size) { return text_size / 4 * 3 + 2; }

// Into a buffer of the caller's with room for decoded_size_bound(text.size())
// bytes; gives how many bytes it holds.
platform::Result<std::size_t> decode_base64_payload_into(std::string_view text, std::uint8_t* out,
                                                         base64::BlockDecoder bulk = base64::fastest_block_decoder());

// Over the text itself: the decoded bytes are text[0, n) for the n it gives.
// Four symbols make three bytes, so each write lands on text that has been
// read already; the pages are the ones the text was just written into, and
// no second buffer is needed. The text is used up either way: on a refusal
// (the same reason as above) its front holds bytes decoded so far.
platform::Result<std::size_t> decode_base64_payload_in_place(
    std::span<char> text, base64::BlockDecoder bulk = base64::fastest_block_decoder());

}  // namespace pelikent::codecs
