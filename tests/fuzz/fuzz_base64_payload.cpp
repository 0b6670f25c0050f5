// The strict Base64 decoder against a slow reference written straight from
// the rules, one byte at a time: both paths (vector and scalar), out of
// place and in place, must give the same bytes or the same reason for every
// text. Each input is also tried
// behind a long well-formed prefix, so the vector blocks run first and stop
// at the input's faults.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "codecs/base64_blocks.hpp"
#include "codecs/base64_payload.hpp"

namespace {

using pelikent::codecs::decode_base64_payload_in_place;
using pelikent::codecs::decode_base64_payload_into;
using pelikent::codecs::decoded_size_bound;
namespace base64 = pelikent::codecs::base64;

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int value_of(unsigned char c) {
  const std::size_t at = alphabet.find(static_cast<char>(c));
  return at == std::string_view::npos || c == 0 ? -1 : static_cast<int>(at);
}

std::string symbol_reason(unsigned char byte, std::size_t offset) {
  return "Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
}

struct Outcome {
  bool ok;
  std::string bytes_or_reason;
};

Outcome reference(std::string_view text) {
  const std::size_t n = text.size();
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (n % 4 == 1 && value_of(at(n - 1)) < 0 && at(n - 1) != '=') return {false, symbol_reason(at(n - 1), n - 1)};
  std::optional<std::size_t> first_pad;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = at(i);
    if (value_of(c) >= 0) {
      if (first_pad) return {false, symbol_reason('=', *first_pad)};  // data after padding
    } else if (c == '=') {
      if (!first_pad) {
        if (i % 4 == 0 || i % 4 == 1) return {false, symbol_reason('=', i)};
        first_pad = i;
      }
    } else {
      return {false, symbol_reason(c, i)};
    }
  }
  const std::size_t data = first_pad.value_or(n);
  const std::size_t pads = n - data;
  if (pads == 0 && data % 4 == 1) return {false, "Invalid input length: " + std::to_string(n)};
  const std::size_t wanted = data % 4 == 2 ? 2 : data % 4 == 3 ? 1 : 0;
  if (pads != wanted) return {false, "Invalid padding"};
  std::string bytes;
  unsigned buffer = 0;
  int bits = 0;
  for (std::size_t i = 0; i < data; ++i) {
    buffer = (buffer << 6 | static_cast<unsigned>(value_of(at(i)))) & 0xFFFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>(buffer >> bits);
    }
  }
  if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0)
    return {false,
            "Invalid last symbol " + std::to_string(at(data - 1)) + ", offset " + std::to_string(data - 1) + "."};
  return {true, bytes};
}

void expect(const Outcome& expected, const pelikent::platform::Result<std::size_t>& got, const std::uint8_t* bytes) {
  if (got.has_value() != expected.ok) std::abort();
  const std::string_view seen =
      got ? std::string_view(reinterpret_cast<const char*>(bytes), *got) : std::string_view(got.error());
  if (seen != expected.bytes_or_reason) std::abort();
}

void check(std::string_view text) {
  const Outcome expected = reference(text);
  for (const base64::BlockDecoder bulk :
       {base64::fastest_block_decoder(), base64::BlockDecoder{base64::decode_groups_scalar}}) {
    // Out of place, into exactly the room it may use; in place, over a copy
    // exactly as long as the text: ASan sees any write past either.
    const std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[decoded_size_bound(text.size())]);
    expect(expected, decode_base64_payload_into(text, out.get(), bulk), out.get());
    const std::unique_ptr<char[]> own(new char[text.size()]);
    std::copy(text.begin(), text.end(), own.get());
    expect(expected, decode_base64_payload_in_place({own.get(), text.size()}, bulk),
           reinterpret_cast<const std::uint8_t*>(own.get()));
  }
}

// Every block decoder this processor has takes exactly the groups the
// scalar one takes, with the same bytes.
void check_blocks(std::string_view text) {
  base64::NamedBlockDecoder decoders[4];
  const std::size_t count = base64::available_block_decoders(decoders);
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t room = text.size() / 4 * 3;
  std::string expected(room, '\0');
  const std::size_t expected_done =
      base64::decode_groups_scalar(in, text.size(), reinterpret_cast<std::uint8_t*>(expected.data()));
  for (std::size_t d = 1; d < count; ++d) {
    // Exactly the room, on the heap: ASan sees any write past it.
    const std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[room]);
    const std::size_t done = decoders[d].decode(in, text.size(), out.get());
    if (done != expected_done) std::abort();
    if (expected.compare(0, done / 4 * 3, reinterpret_cast<const char*>(out.get()), done / 4 * 3) != 0) std::abort();
    // In place: the same bytes in front, and what it has not consumed left
    // as it was.
    const std::unique_ptr<unsigned char[]> own(new unsigned char[text.size()]);
    std::copy(in, in + text.size(), own.get());
    if (decoders[d].decode(own.get(), text.size(), own.get()) != expected_done) std::abort();
    if (expected.compare(0, done / 4 * 3, reinterpret_cast<const char*>(own.get()), done / 4 * 3) != 0) std::abort();
    if (!std::equal(in + done, in + text.size(), own.get() + done)) std::abort();
  }
}

const std::string& long_prefix() {
  static const std::string prefix = [] {
    std::string p;
    for (int i = 0; i < 300; ++i) p += alphabet[static_cast<std::size_t>(i * 37 % 64)];
    return p.substr(0, 296);  // whole groups
  }();
  return prefix;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check(text);
  if (size > 0) {
    // The first byte picks how much of the prefix goes in front.
    const std::size_t groups = data[0] % 75;
    const std::string prefixed = long_prefix().substr(0, groups * 4) + std::string(text.substr(1));
    check(prefixed);
    check_blocks(prefixed);
  }
  return 0;
}
