// The JSON reader and writer the permission data and the platform's page
// commands use.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/json_value.hpp"

#include "codecs/json_string_literal.hpp"

namespace pelikent::codecs::json {
namespace {

// Numbers are kept by value, not by spelling, so -3e2 comes back as -300. Likewise an escaped
// slash or letter is written as the plain character, while members keep their order.
TEST(Json, ReadsAndWritesBackCompactly) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"( {"a" : [1, 2.5, -3e2, true, false, null], "b": {}} )", R"({"a":[1,2.5,-300,true,false,null],"b":{}})"},
      {R"("\u015f\u00e7\ud83d\ude00\/")", "\"şç😀/\""},
      {R"(["\n\t\"\\"])", R"(["\n\t\"\\"])"},
      {R"("\ud800")", "\"\xEF\xBF\xBD\""},  // a lone surrogate becomes U+FFFD
      {"[]", "[]"},
      {"0", "0"},
  };
  for (const auto& [input, output] : cases) {
    auto value = parse(input);
    ASSERT_TRUE(value) << input << ": " << value.error();
    EXPECT_EQ(write(*value), output) << input;
  }
}

TEST(Json, RefusesWhatIsNotJson) {
  const std::vector<std::string> cases = {
      "",      "{",       "{\"a\"}",   "{\"a\":1,}", "[1,]",     "01",    "1.",
      "-",     "+1",      "'a'",       "\"a",        "\"\x01\"", "tru",   "nul",
      "{} {}", "\"\\x\"", "\"\\u12\"", "NaN",        "[1 2]",    "{1:2}", std::string(100, '[') + std::string(100, ']'),
  };
  for (const std::string& input : cases) EXPECT_FALSE(parse(input)) << input;
}

TEST(Json, MembersAreFoundByName) {
  auto value = parse(R"({"title":"İndirme","n":2})");
  ASSERT_TRUE(value);
  ASSERT_NE(value->member("title"), nullptr);
  EXPECT_EQ(*value->member("title")->as_string(), "İndirme");
  EXPECT_EQ(*value->member("n")->as_number(), 2);
  EXPECT_EQ(value->member("body"), nullptr);
  // Asking a value that is not an object for a member gives null, just as an absent name does, so
  // callers need only one check.
  EXPECT_EQ(Value{std::string("x")}.member("title"), nullptr);
  // A name twice is refused, as the argument records' reader refuses it.
  EXPECT_FALSE(parse(R"({"title":"İndirme","n":2,"title":"second"})"));
}

TEST(Json, QuotedTextIsValidJsonAndSafeToEvaluate) {
  EXPECT_EQ(json_string_literal("a\"b\\c"), R"("a\"b\\c")");
  EXPECT_EQ(json_string_literal(std::string("\x01\x7f", 2)), R"("\u0001\u007f")");
  EXPECT_EQ(json_string_literal("\xE2\x80\xA8\xE2\x80\xA9"), R"("\u2028\u2029")");
  EXPECT_EQ(json_string_literal("\xC3"), R"("\ufffd")");            // truncated sequence
  EXPECT_EQ(json_string_literal("\xC0\xAF"), R"("\ufffd\ufffd")");  // overlong "/"
  EXPECT_EQ(json_string_literal("Ödeme 🧾"), "\"Ödeme 🧾\"");
  auto back = parse(json_string_literal("satır\nsonu \"alıntı\""));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back->as_string(), "satır\nsonu \"alıntı\"");
}

}  // namespace
}  // namespace pelikent::codecs::json
