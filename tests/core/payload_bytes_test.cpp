// Large decoded payloads reuse the pages of the previous one.
#include "core/codecs/payload_bytes.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/codecs/base64_payload.hpp"
#include "scratch_folder.hpp"

namespace pelikent::codecs {
namespace {

std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = static_cast<char>(random());
  return bytes;
}

constexpr std::size_t mib = std::size_t{1} << 20;

// A payload decoded into the kept pages of a longer one holds exactly its
// own bytes, and a longer one than the kept pages gets room of its own.
TEST(PayloadBytes, LargePayloadsDecodeIntoTheKeptPagesOfTheLastOneAndHoldOnlyTheirOwnBytes) {
  const std::string first = random_bytes(12 * mib, 1);
  const std::string shorter = random_bytes(9 * mib + 7, 2);
  const std::string longer = random_bytes(20 * mib + 1, 3);
  const std::uint8_t* first_pages = nullptr;
  {
    auto decoded = decode_base64_payload(testing::encode_base64(first));
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    ASSERT_EQ(decoded->view(), first);
    first_pages = decoded->data();
  }
  {
    auto decoded = decode_base64_payload(testing::encode_base64(shorter));
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(decoded->data(), first_pages) << "the kept pages were not used";
    EXPECT_EQ(decoded->size(), shorter.size());
    EXPECT_TRUE(decoded->view() == shorter);
  }
  auto decoded = decode_base64_payload(testing::encode_base64(longer));
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  EXPECT_GE(decoded->room(), longer.size());
  EXPECT_TRUE(decoded->view() == longer);
}

// Kept pages go to one buffer at a time: two payloads alive together never
// share them.
TEST(PayloadBytes, PayloadsAliveTogetherHavePagesOfTheirOwn) {
  const std::string a = random_bytes(8 * mib, 4);
  const std::string b = random_bytes(8 * mib, 5);
  (void)decode_base64_payload(testing::encode_base64(random_bytes(10 * mib, 6)));  // leaves pages kept
  auto first = decode_base64_payload(testing::encode_base64(a));
  auto second = decode_base64_payload(testing::encode_base64(b));
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_NE(first->data(), second->data());
  EXPECT_TRUE(first->view() == a);
  EXPECT_TRUE(second->view() == b);
}

// Moving hands the bytes over whole; the one moved from holds nothing.
TEST(PayloadBytes, MovingHandsTheBytesOver) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{100}, 6 * mib}) {
    const std::string bytes = random_bytes(size, 7);
    auto decoded = decode_base64_payload(testing::encode_base64(bytes));
    ASSERT_TRUE(decoded.has_value());
    PayloadBytes moved = std::move(*decoded);
    EXPECT_TRUE(moved.view() == bytes) << size;
    EXPECT_EQ(decoded->size(), 0u) << size;
    PayloadBytes assigned;
    assigned = std::move(moved);
    EXPECT_TRUE(assigned.view() == bytes) << size;
    EXPECT_EQ(moved.size(), 0u) << size;
  }
}

}  // namespace
}  // namespace pelikent::codecs
