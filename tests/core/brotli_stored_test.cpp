// The packer's stored brotli streams, read back by the real decoder: meta-block
// lengths at the nibble-count and block-size boundaries, and their overhead.
#include "brotli_stored.hpp"

#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct StoredCase {
  std::size_t size;
  std::size_t overhead;  // stream bytes beyond the data
};

class BrotliStored : public testing::TestWithParam<StoredCase> {};

TEST_P(BrotliStored, DecodesToItsInputWithAFewHeaderBytes) {
  const auto [size, overhead] = GetParam();
  std::vector<std::uint8_t> input(size);
  std::uint32_t x = 2463534242u;  // xorshift: bytes that do not repeat
  for (auto& byte : input) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    byte = static_cast<std::uint8_t>(x);
  }
  const auto stream = pelikent::brotli_stored(input);
  EXPECT_EQ(stream.size(), size + overhead);

  std::vector<std::uint8_t> output(size + 1);
  std::size_t decoded = output.size();
  ASSERT_EQ(BrotliDecoderDecompress(stream.size(), stream.data(), &decoded, output.data()),
            BROTLI_DECODER_RESULT_SUCCESS);
  ASSERT_EQ(decoded, size);
  output.resize(size);
  EXPECT_EQ(output, input);
}

// Header: 4 window bits, then per block 1 + 2 + 4·nibbles + 1 bits padded to
// a byte; the closing empty block takes one more byte.
INSTANTIATE_TEST_SUITE_P(Sizes, BrotliStored,
                         testing::Values(StoredCase{0, 1}, StoredCase{1, 4}, StoredCase{65536, 4}, StoredCase{65537, 5},
                                         StoredCase{1077262, 5}, StoredCase{std::size_t{1} << 24, 5},
                                         StoredCase{(std::size_t{1} << 24) + 1, 8}));

}  // namespace
