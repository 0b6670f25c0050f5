#include "codecs/json_string_literal.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pelikent::codecs {
namespace {

TEST(JsonStringLiteral, EscapesQuoteBackslashControlsAndLineSeparators) {
  struct Case {
    std::string text, literal;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"abc", R"("abc")"},
      {"a\"b", R"("a\"b")"},
      {"a\\b", R"("a\\b")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\0", 1), R"("\u0000")"},
      {"\x01\x0b\x1a\x1f", R"("\u0001\u000b\u001a\u001f")"},
      {" \x7f", R"(" \u007f")"},
      {"</script>", R"("</script>")"},
      {"Yazdır çğüşöı €", "\"Yazdır çğüşöı €\""},
      {"\xe2\x80\xa8 \xe2\x80\xa9", R"("\u2028 \u2029")"},
      // Not UTF-8: each stray byte becomes U+FFFD, so the reply stays JSON.
      {"a\xff", R"("a\ufffd")"},
      {"\xc3", R"("\ufffd")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},  // a surrogate's UTF-8 form
      {"\xf0\x9f\xa7\xbe fiş", "\"\xf0\x9f\xa7\xbe fiş\""},
  };
  for (const auto& c : cases) EXPECT_EQ(json_string_literal(c.text), c.literal) << c.literal;
}

TEST(JsonStringLiteral, EveryControlCharacterHasItsForm) {
  for (int c = 0; c < 0x20; ++c) {
    const std::string literal = json_string_literal(std::string(1, static_cast<char>(c)));
    const char* short_forms = "\b\f\n\r\t";
    if (std::string(short_forms).find(static_cast<char>(c)) != std::string::npos && c != 0) {
      EXPECT_EQ(literal.size(), 4u) << c;
    } else {
      char expected[16];
      std::snprintf(expected, sizeof expected, "\"\\u%04x\"", c);
      EXPECT_EQ(literal, expected) << c;
    }
  }
}

}  // namespace
}  // namespace pelikent::codecs
