// Strict standard Base64 (RFC 4648, section 4) for the files that pages hand
// over. Anything but the canonical form is refused, with a reason the page
// can log.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace pelikent::codecs {

// The decoded bytes are held in a std::string: it can be sized without
// zero-filling, which matters for payloads of a hundred megabytes.
//
// Reasons (decimal numbers):
//   "Invalid symbol {byte}, offset {offset}."       not in the alphabet, or "="
//                                                    where no padding may stand
//   "Invalid input length: {length}"                a last group of one symbol
//   "Invalid last symbol {byte}, offset {offset}."  non-zero surplus bits
//   "Invalid padding"                               missing, incomplete or
//                                                    superfluous padding
platform::Result<std::string> decode_base64_payload(std::string_view text);

// The same rules, one group of four at a time with no vector code. Kept
// callable on its own so tests and benchmarks can hold the two paths side
// by side.
platform::Result<std::string> decode_base64_payload_scalar(std::string_view text);

}  // namespace pelikent::codecs
