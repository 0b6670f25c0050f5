#include "codecs/base64_payload.hpp"

#include <cstdint>
#include <optional>

#include "codecs/base64_alphabet.hpp"
#include "codecs/base64_reasons.hpp"
#include "codecs/base64_blocks.hpp"

namespace pelikent::codecs {
namespace {

using base64::invalid_symbol;
using base64::is_symbol;
using base64::pad;

// The end of a text, from the group where the bulk decoder stopped: at most
// the last group, unless something invalid stopped it earlier. Here every
// rule is checked in the order that makes the reported reason stable: bad
// bytes first (from the left), then the length, then the padding, then the
// surplus bits of the last symbol. Everything is read before the first
// write: decoding in place, `out` lies within the text's front.
platform::Result<std::size_t> decode_rest(std::string_view text, std::size_t from, std::uint8_t* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();

  std::size_t data_end = from;
  while (data_end < size && is_symbol(in[data_end])) ++data_end;

  if (data_end < size) {
    if (in[data_end] != pad) return platform::failure(invalid_symbol(in[data_end], data_end));
    // Padding may only fill the third and fourth place of a group, and only
    // padding may follow it.
    if (data_end % 4 < 2) return platform::failure(invalid_symbol(pad, data_end));
    for (std::size_t i = data_end + 1; i < size; ++i) {
      if (in[i] == pad) continue;
      return platform::failure(invalid_symbol(is_symbol(in[i]) ? pad : in[i], is_symbol(in[i]) ? data_end : i));
    }
  }

  const std::size_t padding = size - data_end;
  const std::size_t left_over = data_end % 4;
  if (padding == 0 && left_over == 1) return platform::failure(base64::invalid_length(size));
  if (padding != (4 - left_over) % 4) return platform::failure(base64::invalid_padding());

  // Whole groups (at most one) and the final partial group.
  std::uint32_t bits = 0;
  const std::size_t symbols = data_end - from;
  for (std::size_t i = from; i < data_end; ++i) bits = (bits << 6) | base64::symbol_values[in[i]];
  std::size_t bit_count = symbols * 6;
  const std::size_t surplus = bit_count % 8;
  if (bits & ((1u << surplus) - 1))
    return platform::failure(base64::invalid_last_symbol(in[data_end - 1], data_end - 1));
  bits >>= surplus;
  bit_count -= surplus;
  std::size_t written = 0;
  while (bit_count > 0) {
    bit_count -= 8;
    out[written++] = static_cast<std::uint8_t>(bits >> bit_count);
  }
  return written;
}

// Reads the text through `in` and writes through `out`, which is either room
// of its own or `in` itself: every write of the bulk decoder lands before
// the first byte it has not consumed (see base64_blocks.hpp), and decode_rest
// reads all it needs before it writes, so the text the rules read is intact
// either way.
platform::Result<std::size_t> decode_into(const unsigned char* in, std::size_t size, base64::BlockDecoder bulk,
                                          std::uint8_t* out) {
  if (size == 0) return 0;
  // A stray last byte of a 4k+1 text is named even before earlier faults:
  // such a text can never be made whole by fixing anything before it.
  if (size % 4 == 1 && !is_symbol(in[size - 1]) && in[size - 1] != pad)
    return platform::failure(invalid_symbol(in[size - 1], size - 1));

  // The last group (whole or partial) may carry padding; everything before
  // it must be symbols, which is what the bulk decoder takes.
  const std::size_t bulk_size = size % 4 == 0 ? size - 4 : size - size % 4;
  const std::size_t done = bulk(in, bulk_size, out);
  auto rest = decode_rest({reinterpret_cast<const char*>(in), size}, done, out + done / 4 * 3);
  if (!rest) return platform::failure(std::move(rest.error()));
  return done / 4 * 3 + *rest;
}

}  // namespace

platform::Result<std::size_t> decode_base64_payload_into(std::string_view text, std::uint8_t* out,
                                                         base64::BlockDecoder bulk) {
  return decode_into(reinterpret_cast<const unsigned char*>(text.data()), text.size(), bulk, out);
}

platform::Result<std::size_t> decode_base64_payload_in_place(std::span<char> text, base64::BlockDecoder bulk) {
  auto* bytes = reinterpret_cast<unsigned char*>(text.data());
  return decode_into(bytes, text.size(), bulk, bytes);
}

}  // namespace pelikent::codecs
