#include "codecs/base64_payload.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codecs/base64_blocks.hpp"
#include "scratch_folder.hpp"

namespace pelikent::codecs {
namespace {

using testing::encode_base64;

std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = static_cast<char>(random());
  return bytes;
}

// Out of place, into room of its own.
platform::Result<std::string> decode_out_of_place(std::string_view text, base64::BlockDecoder bulk) {
  std::string out(decoded_size_bound(text.size()), '\0');
  auto size = decode_base64_payload_into(text, reinterpret_cast<std::uint8_t*>(out.data()), bulk);
  if (!size) return platform::failure(std::move(size.error()));
  out.resize(*size);
  return out;
}

// In place, over a copy of the text on the heap that is exactly as long as
// the text: under AddressSanitizer any write past it fails the test.
platform::Result<std::string> decode_in_place(std::string_view text, base64::BlockDecoder bulk) {
  const std::unique_ptr<char[]> own(new char[text.size()]);
  std::copy(text.begin(), text.end(), own.get());
  auto size = decode_base64_payload_in_place({own.get(), text.size()}, bulk);
  if (!size) return platform::failure(std::move(size.error()));
  return std::string(own.get(), *size);
}

struct Decoder {
  std::string name;
  std::function<platform::Result<std::string>(std::string_view)> decode;
};

// Every road must agree on every case: out of place and in place, each with
// every block decoder this processor runs (the vector ones on long texts,
// the scalar one everywhere).
const std::vector<Decoder> decoders = [] {
  std::vector<Decoder> all;
  base64::NamedBlockDecoder available[4];
  const std::size_t count = base64::available_block_decoders(available);
  for (std::size_t d = 0; d < count; ++d) {
    const base64::BlockDecoder bulk = available[d].decode;
    all.push_back({std::string("out of place, ") + available[d].name,
                   [bulk](std::string_view text) { return decode_out_of_place(text, bulk); }});
    all.push_back({std::string("in place, ") + available[d].name,
                   [bulk](std::string_view text) { return decode_in_place(text, bulk); }});
  }
  return all;
}();

struct Case {
  std::string text;
  bool ok;
  std::string bytes_or_reason;
};

const std::vector<Case> cases = {
    {"", true, ""},
    {"QQ==", true, "A"},
    {"QUI=", true, "AB"},
    {"QUJD", true, "ABC"},
    {"QUJDRA==", true, "ABCD"},
    {"AAAA", true, std::string(3, '\0')},
    {"+/+/", true, "\xfb\xff\xbf"},
    // Padding missing, incomplete or superfluous.
    {"QQ", false, "Invalid padding"},
    {"QQ=", false, "Invalid padding"},
    {"QUI", false, "Invalid padding"},
    {"QUJDRA", false, "Invalid padding"},
    {"QQ===", false, "Invalid padding"},
    {"QUI==", false, "Invalid padding"},
    {"QQ====", false, "Invalid padding"},
    // Surplus bits of the last symbol.
    {"QR==", false, "Invalid last symbol 82, offset 1."},
    {"QUJ=", false, "Invalid last symbol 74, offset 2."},
    {"QUJDRB==", false, "Invalid last symbol 66, offset 5."},
    // A last group of one symbol.
    {"Q", false, "Invalid input length: 1"},
    {"QUJDR", false, "Invalid input length: 5"},
    // Not in the alphabet: the first such byte.
    {"data:application/pdf;base64,QQ==", false, "Invalid symbol 58, offset 4."},
    {"QUJD-A==", false, "Invalid symbol 45, offset 4."},
    {"QUJD_A==", false, "Invalid symbol 95, offset 4."},
    {" QQ==", false, "Invalid symbol 32, offset 0."},
    {"\"QQ==\"", false, "Invalid symbol 34, offset 0."},
    {"QU\xc3\xa9", false, "Invalid symbol 195, offset 2."},
    {std::string("QQ\0=", 4), false, "Invalid symbol 0, offset 2."},
    {"QQ=:", false, "Invalid symbol 58, offset 3."},
    // "=" where no padding may stand.
    {"=", false, "Invalid symbol 61, offset 0."},
    {"Q===", false, "Invalid symbol 61, offset 1."},
    {"QUJD=", false, "Invalid symbol 61, offset 4."},
    {"QQ=A", false, "Invalid symbol 61, offset 2."},
    {"QQ==QQ==", false, "Invalid symbol 61, offset 2."},
    {"QUJD====", false, "Invalid symbol 61, offset 4."},
    // A 4k+1 text whose last byte is neither symbol nor "=" names that byte,
    // even with an earlier fault.
    {"QQ==\n", false, "Invalid symbol 10, offset 4."},
    {"Q:JD:", false, "Invalid symbol 58, offset 4."},
    {"Q:JDR", false, "Invalid symbol 58, offset 1."},
    {"Q:JD=", false, "Invalid symbol 58, offset 1."},
    {"QQ=:=", false, "Invalid symbol 58, offset 3."},
};

TEST(DecodeBase64Payload, TableOfCases) {
  for (const auto& [name, decode] : decoders) {
    for (const auto& c : cases) {
      const auto result = decode(c.text);
      if (c.ok) {
        ASSERT_TRUE(result.has_value()) << name << " \"" << c.text << "\": " << result.error();
        EXPECT_EQ(*result, c.bytes_or_reason) << name << " \"" << c.text << "\"";
      } else {
        ASSERT_FALSE(result.has_value()) << name << " \"" << c.text << "\" decoded";
        EXPECT_EQ(result.error(), c.bytes_or_reason) << name << " \"" << c.text << "\"";
      }
    }
  }
}

// A MIME-style line break after 76 symbols is refused at that byte.
TEST(DecodeBase64Payload, LineBreakAtSeventySix) {
  const std::string text = encode_base64(random_bytes(114, 1));
  ASSERT_EQ(text.size(), 152u);
  for (const std::string br : {"\n", "\r\n"}) {
    std::string broken = text;
    broken.insert(76, br);
    for (const auto& [name, decode] : decoders) {
      const auto result = decode(broken);
      ASSERT_FALSE(result.has_value()) << name;
      EXPECT_EQ(result.error(), "Invalid symbol " + std::to_string(static_cast<unsigned char>(br[0])) + ", offset 76.")
          << name;
    }
  }
}

TEST(DecodeBase64Payload, RoundTripsEveryLengthAndBothPaths) {
  std::vector<std::size_t> sizes;
  for (std::size_t n = 0; n <= 300; ++n) sizes.push_back(n);
  for (std::size_t n : {1000u, 4095u, 4096u, 4097u, 65537u, 1u << 20}) sizes.push_back(n);
  for (const std::size_t size : sizes) {
    const std::string bytes = random_bytes(size, static_cast<unsigned>(size));
    const std::string text = encode_base64(bytes);
    for (const auto& [name, decode] : decoders) {
      const auto result = decode(text);
      ASSERT_TRUE(result.has_value()) << name << " size " << size << ": " << result.error();
      ASSERT_EQ(*result, bytes) << name << " size " << size;
    }
  }
}

// Every byte value at every place of a long text: the vector blocks must
// reject exactly the non-symbols and report the same first offset as the
// scalar rules.
TEST(DecodeBase64Payload, ReportsTheFirstBadByteAnywhereInALongText) {
  const std::string text = encode_base64(random_bytes(600, 7));  // 800 symbols, no padding
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t at = 0; at < text.size() - 8; at += 13) {
    for (unsigned value = 0; value < 256; ++value) {
      const char byte = static_cast<char>(value);
      if (alphabet.find(byte) != std::string::npos) continue;
      std::string bad = text;
      bad[at] = byte;
      // A second fault later on must not change the report.
      bad[text.size() - 3] = '-';
      for (const auto& [name, decode] : decoders) {
        const auto result = decode(bad);
        ASSERT_FALSE(result.has_value()) << name << " byte " << value << " at " << at;
        ASSERT_EQ(result.error(), "Invalid symbol " + std::to_string(value) + ", offset " + std::to_string(at) + ".")
            << name;
      }
    }
  }
}

TEST(DecodeBase64Payload, EverySymbolDecodesToItsValue) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Each symbol in each place of a group, many groups long.
  std::string text;
  for (int round = 0; round < 8; ++round)
    for (std::size_t i = 0; i < alphabet.size(); ++i) text += alphabet[(i * 7 + static_cast<std::size_t>(round)) % 64];
  std::string expected;
  for (std::size_t g = 0; g < text.size(); g += 4) {
    unsigned v = 0;
    for (std::size_t k = 0; k < 4; ++k) v = v << 6 | static_cast<unsigned>(alphabet.find(text[g + k]));
    expected += static_cast<char>(v >> 16);
    expected += static_cast<char>(v >> 8);
    expected += static_cast<char>(v);
  }
  for (const auto& [name, decode] : decoders) {
    const auto result = decode(text);
    ASSERT_TRUE(result.has_value()) << name;
    EXPECT_EQ(*result, expected) << name;
  }
}

// The block decoders on their own: each consumes exactly the whole groups
// before the first bad byte and writes their bytes, and nothing past its
// room (the guard bytes after it stay as they were).
TEST(Base64BlockDecoders, StopAtTheGroupOfTheFirstBadByte) {
  base64::NamedBlockDecoder available[4];
  const std::size_t count = base64::available_block_decoders(available);
  ASSERT_GE(count, 1u);
  const std::string bytes = random_bytes(3000, 3);
  const std::string text = encode_base64(bytes);  // 4000 symbols
  for (std::size_t d = 0; d < count; ++d) {
    for (std::size_t size : {0u, 4u, 28u, 32u, 44u, 48u, 64u, 92u, 96u, 100u, 256u, 4000u}) {
      for (std::size_t bad_at : {size, std::size_t{0}, std::size_t{5}, std::size_t{33}, std::size_t{63},
                                 std::size_t{64}, std::size_t{95}, std::size_t{150}}) {
        if (bad_at > size) continue;
        std::string input = text.substr(0, size);
        if (bad_at < size) input[bad_at] = '*';
        const std::size_t room = size / 4 * 3;
        std::vector<std::uint8_t> out(room + 64, 0xA5);
        const std::size_t done =
            available[d].decode(reinterpret_cast<const unsigned char*>(input.data()), input.size(), out.data());
        const std::size_t expected_done = bad_at / 4 * 4;
        ASSERT_EQ(done, expected_done) << available[d].name << " size " << size << " bad at " << bad_at;
        ASSERT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(done / 4 * 3)),
                  bytes.substr(0, done / 4 * 3))
            << available[d].name;
        for (std::size_t k = room; k < out.size(); ++k)
          ASSERT_EQ(out[k], 0xA5) << available[d].name << " wrote past its room at " << k << ", size " << size;
      }
    }
  }
}

// Every byte value, in every place of a group, decoded over its own text:
// the output bytes differ from the text they land on, so a store that ran
// ahead of the loads would change what is read next.
TEST(DecodeBase64PayloadInPlace, EveryByteValueAtEveryLengthMatchesTheOutOfPlaceRoad) {
  std::string every_value;
  for (int round = 0; round < 3; ++round)
    for (unsigned value = 0; value < 256; ++value) every_value += static_cast<char>(value * 7 + round);
  std::vector<std::size_t> sizes;
  for (std::size_t n = 0; n <= 200; ++n) sizes.push_back(n);
  for (std::size_t n : {255u, 256u, 257u, 767u, 768u, 1000u, 4096u, 65537u}) sizes.push_back(n);
  for (const std::size_t size : sizes) {
    std::string bytes = random_bytes(size, static_cast<unsigned>(size) + 11);
    bytes.replace(0, std::min(size, every_value.size()), every_value.substr(0, size));
    const std::string text = encode_base64(bytes);
    base64::NamedBlockDecoder available[4];
    const std::size_t count = base64::available_block_decoders(available);
    for (std::size_t d = 0; d < count; ++d) {
      const auto out_of_place = decode_out_of_place(text, available[d].decode);
      const auto in_place = decode_in_place(text, available[d].decode);
      ASSERT_TRUE(in_place.has_value()) << available[d].name << " size " << size << ": " << in_place.error();
      ASSERT_EQ(*in_place, *out_of_place) << available[d].name << " size " << size;
      ASSERT_EQ(*in_place, bytes) << available[d].name << " size " << size;
    }
  }
}

// In place, a block decoder writes nothing at or past the first byte it has
// not consumed: that byte and all after it are the text as it was (so the
// rules that read on from there see the page's own bytes), and the bytes
// before it are the decoded ones. Sizes around each decoder's round and
// tail widths, stopped at every kind of place.
TEST(DecodeBase64PayloadInPlace, BlockDecodersLeaveWhatTheyHaveNotConsumedUntouched) {
  base64::NamedBlockDecoder available[4];
  const std::size_t count = base64::available_block_decoders(available);
  const std::string bytes = random_bytes(3000, 5);
  const std::string text = encode_base64(bytes);  // 4000 symbols
  for (std::size_t d = 0; d < count; ++d) {
    for (std::size_t size : {0u, 4u, 28u, 32u, 44u, 48u, 60u, 64u, 92u, 96u, 100u, 128u, 160u, 192u, 256u, 4000u}) {
      for (std::size_t bad_at :
           {size, std::size_t{0}, std::size_t{5}, std::size_t{33}, std::size_t{47}, std::size_t{63}, std::size_t{64},
            std::size_t{95}, std::size_t{96}, std::size_t{150}, std::size_t{191}}) {
        if (bad_at > size) continue;
        std::string input = text.substr(0, size);
        if (bad_at < size) input[bad_at] = '*';
        const std::string before = input;
        auto* in = reinterpret_cast<unsigned char*>(input.data());
        const std::size_t done = available[d].decode(in, input.size(), in);
        ASSERT_EQ(done, bad_at / 4 * 4) << available[d].name << " size " << size << " bad at " << bad_at;
        ASSERT_EQ(input.substr(done), before.substr(done))
            << available[d].name << " wrote over unconsumed text, size " << size << " bad at " << bad_at;
        ASSERT_EQ(input.substr(0, done / 4 * 3), bytes.substr(0, done / 4 * 3)) << available[d].name;
      }
    }
  }
}

// The whole decoder in place with guard bytes after the text (for builds
// without AddressSanitizer): nothing is written past the text, on success
// or refusal.
TEST(DecodeBase64PayloadInPlace, WritesNothingPastTheText) {
  for (const std::size_t size : {0u, 1u, 2u, 3u, 47u, 48u, 95u, 96u, 1000u}) {
    for (const bool refused : {false, true}) {
      std::string text = encode_base64(random_bytes(size, 9));
      if (refused) text += "=";
      const std::size_t length = text.size();
      std::string buffer = text + std::string(64, '\xA5');
      const auto decoded = decode_base64_payload_in_place({buffer.data(), length});
      ASSERT_EQ(decoded.has_value(), !refused) << size;
      EXPECT_EQ(buffer.substr(length), std::string(64, '\xA5')) << "size " << size;
    }
  }
}

}  // namespace
}  // namespace pelikent::codecs
