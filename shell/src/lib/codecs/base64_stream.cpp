#include "codecs/base64_stream.hpp"

#include <string>

#include "codecs/base64_alphabet.hpp"
#include "codecs/base64_reasons.hpp"

namespace pelikent::codecs {
namespace {

using base64::invalid_symbol;
using base64::is_symbol;
using base64::pad;

void decode_group(const unsigned char* in, char* out) {
  const std::uint32_t bits = std::uint32_t{base64::symbol_values[in[0]]} << 18 |
                             std::uint32_t{base64::symbol_values[in[1]]} << 12 |
                             std::uint32_t{base64::symbol_values[in[2]]} << 6 | base64::symbol_values[in[3]];
  out[0] = static_cast<char>(bits >> 16);
  out[1] = static_cast<char>(bits >> 8);
  out[2] = static_cast<char>(bits);
}

}  // namespace

void Base64Stream::stop_at(std::size_t offset, unsigned char byte) {
  data_end_ = offset;
  data_end_byte_ = byte;
}

void Base64Stream::watch_after_stop(const unsigned char* in, std::size_t from, std::size_t size) {
  if (after_padding_) return;
  for (std::size_t i = from; i < size; ++i) {
    if (in[i] == pad) continue;
    after_padding_ = size_ + i;
    after_padding_byte_ = in[i];
    return;
  }
}

void Base64Stream::decode(std::span<char> piece) {
  if (piece.empty()) return;
  auto* in = reinterpret_cast<unsigned char*>(piece.data());
  const std::size_t size = piece.size();
  // Offsets within the piece are size_ + i until the piece is done with.
  const auto done_with_piece = [&] {
    last_byte_ = in[size - 1];
    size_ += size;
  };
  // A byte that is no symbol at piece offset `at`: the data ends there.
  const auto stop = [&](std::size_t at) {
    stop_at(size_ + at, in[at]);
    watch_after_stop(in, at + 1, size);
    done_with_piece();
  };
  if (data_end_) {
    watch_after_stop(in, 0, size);
    done_with_piece();
    return;
  }
  std::size_t i = 0;
  // A group begun in an earlier piece.
  if (carried_ > 0) {
    while (carried_ < 4 && i < size) {
      if (!is_symbol(in[i])) return stop(i);
      carry_[carried_++] = in[i++];
    }
    if (carried_ < 4) return done_with_piece();
    char group[3];
    decode_group(carry_, group);
    carried_ = 0;
    sink_({group, 3});
  }
  // Whole groups, decoded over the piece: the decoder writes only behind
  // what it has read.
  const std::size_t whole = (size - i) / 4 * 4;
  auto* out = reinterpret_cast<std::uint8_t*>(in + i);
  std::size_t used = bulk_(in + i, whole, out);
  std::size_t written = used / 4 * 3;
  // The bulk decoders stop at the first group that holds anything else.
  if (used < whole) {
    const std::size_t at = i + used;
    std::size_t bad = at;
    while (is_symbol(in[bad])) ++bad;
    if (written > 0) sink_({reinterpret_cast<const char*>(out), written});
    for (std::size_t k = at; k < bad; ++k) carry_[carried_++] = in[k];
    return stop(bad);
  }
  if (written > 0) sink_({reinterpret_cast<const char*>(out), written});
  // The rest of a group, to be made whole by the next piece.
  for (std::size_t k = i + whole; k < size; ++k) {
    if (!is_symbol(in[k])) return stop(k);
    carry_[carried_++] = in[k];
  }
  done_with_piece();
}

// The rules in the order of decode_base64_payload_in_place, so that a text
// gets the same reason whichever way it came.
platform::Result<> Base64Stream::finish() {
  const std::size_t size = size_;
  if (size == 0) return {};
  if (size % 4 == 1 && !is_symbol(last_byte_) && last_byte_ != pad)
    return platform::failure(invalid_symbol(last_byte_, size - 1));
  const std::size_t data_end = data_end_.value_or(size);
  if (data_end_) {
    if (data_end_byte_ != pad) return platform::failure(invalid_symbol(data_end_byte_, data_end));
    if (data_end % 4 < 2) return platform::failure(invalid_symbol(pad, data_end));
    if (after_padding_) {
      const bool symbol = is_symbol(after_padding_byte_);
      return platform::failure(invalid_symbol(symbol ? pad : after_padding_byte_, symbol ? data_end : *after_padding_));
    }
  }
  const std::size_t padding = size - data_end;
  const std::size_t left_over = data_end % 4;
  if (padding == 0 && left_over == 1) return platform::failure(base64::invalid_length(size));
  if (padding != (4 - left_over) % 4) return platform::failure(base64::invalid_padding());
  // The carried symbols are the last group's (a whole last group was
  // decoded with the rest: it has no surplus bits).
  std::uint32_t bits = 0;
  for (std::size_t k = 0; k < carried_; ++k) bits = (bits << 6) | base64::symbol_values[carry_[k]];
  std::size_t bit_count = carried_ * 6;
  const std::size_t surplus = bit_count % 8;
  if (bits & ((1u << surplus) - 1))
    return platform::failure(base64::invalid_last_symbol(carry_[carried_ - 1], data_end - 1));
  bits >>= surplus;
  bit_count -= surplus;
  char tail[2];
  std::size_t written = 0;
  while (bit_count > 0) {
    bit_count -= 8;
    tail[written++] = static_cast<char>(bits >> bit_count);
  }
  if (written > 0) sink_({tail, written});
  return {};
}

}  // namespace pelikent::codecs
