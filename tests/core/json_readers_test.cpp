// The two JSON readers (the shell's commands' argument records, and the
// platform commands' values) read the same text the same way: lone
// surrogates, duplicate keys and broken UTF-8 alike.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "codecs/json_arguments.hpp"
#include "codecs/json_value.hpp"

namespace pelikent::codecs {
namespace {

// The string member "name", or nothing when the text is refused.
std::optional<std::string> by_arguments_reader(std::string json) {
  const auto record = ArgumentRecord::read(json);
  if (!record) return std::nullopt;
  const auto name = record->string_member("name");
  if (!name) return std::nullopt;
  return std::string(name->view());
}

std::optional<std::string> by_value_reader(const std::string& json) {
  const auto value = json::parse(json);
  if (!value) return std::nullopt;
  const json::Value* name = value->member("name");
  if (name == nullptr || name->as_string() == nullptr) return std::nullopt;
  return *name->as_string();
}

TEST(JsonReaders, AgreeOnSurrogatesDuplicateKeysAndBrokenUtf8) {
  const std::string replacement = "\xEF\xBF\xBD";
  const struct {
    std::string json;
    std::optional<std::string> name;  // none: refused
  } cases[] = {
      {R"({"name":"fatura \ud83d.pdf"})", "fatura " + replacement + ".pdf"},
      {R"({"name":"\udc00"})", replacement},
      {R"({"name":"\ude00\ud83d"})", replacement + replacement},
      {R"({"name":"\ud83d\ude00"})", "\xF0\x9F\x98\x80"},
      {R"({"name":"\ud83d\u0041"})", replacement + "A"},
      {R"({"name":"a","name":"b"})", std::nullopt},
      {R"({"name":"a","n\u0061me":"b"})", std::nullopt},
      {R"({"name":"a","x":{"k":1,"k":2}})", std::nullopt},
      {R"({"name":"a","x":{"k":1},"y":{"k":2}})", "a"},
      {"{\"name\":\"\xc3\"}", std::nullopt},
      {"{\"name\":\"\xed\xa0\x80\"}", std::nullopt},
      {"{\"name\":\"\xc0\xaf\"}", std::nullopt},
      {"{\"name\":\"\x80\"}", std::nullopt},
      {"{\"name\":\"a\",\"x\":\"\xff\"}", std::nullopt},
      {"{\"name\":\"çğü €\"}", "çğü €"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(by_arguments_reader(c.json), c.name) << c.json;
    EXPECT_EQ(by_value_reader(c.json), c.name) << c.json;
  }
}

}  // namespace
}  // namespace pelikent::codecs
