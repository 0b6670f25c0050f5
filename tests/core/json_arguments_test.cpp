#include "codecs/json_arguments.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

namespace pelikent::codecs {
namespace {

std::string member_or_reason(std::string json, std::string_view key) {
  const auto record = ArgumentRecord::read(json);
  if (!record) return "record: " + record.error();
  const auto value = record->string_member(key);
  if (!value) return "member: " + value.error();
  return "value: " + std::string(value->view());
}

TEST(ArgumentRecord, ReadsStringMembers) {
  struct Case {
    std::string json, key, outcome;
  };
  const std::vector<Case> cases = {
      {R"({"name":"belge.pdf","data":"QQ=="})", "name", "value: belge.pdf"},
      {R"({"name":"belge.pdf","data":"QQ=="})", "data", "value: QQ=="},
      {" \n\t{ \"html\" : \"<p>\" } \r\n", "html", "value: <p>"},
      {R"({"name":"a","extra":{"x":[1,2,{"y":null}]},"n":-1.5e+3,"t":true,"f":false})", "name", "value: a"},
      {R"({"name":""})", "name", "value: "},
      {R"({"name":"\"\\\/\b\f\n\r\t"})", "name", "value: \"\\/\b\f\n\r\t"},
      {R"({"name":"\u0130ndir \u00e7 \ud83d\ude00"})", "name", "value: İndir ç 😀"},
      {R"({"n\u0061me":"escaped key"})", "name", "value: escaped key"},
      {"{\"name\":\"çğü €\"}", "name", "value: çğü €"},
      // Missing or not a string.
      {R"({})", "name", "member: missing field"},
      {R"({"data":"QQ=="})", "name", "member: missing field"},
      {"", "name", "member: missing field"},
      {"null", "name", "member: missing field"},
      {R"({"name":null})", "name", "member: invalid type: null, expected a string"},
      {R"({"name":12})", "name", "member: invalid type: number, expected a string"},
      {R"({"name":true})", "name", "member: invalid type: boolean, expected a string"},
      {R"({"name":{}})", "name", "member: invalid type: object, expected a string"},
      {R"({"name":["a"]})", "name", "member: invalid type: array, expected a string"},
      {R"({"name":"a","name":"b"})", "name", "record: duplicate key at offset 12"},
      {R"({"name":"a","name":"b"})", "data", "record: duplicate key at offset 12"},
      {R"({"name":"a","n\u0061me":"b"})", "name", "record: duplicate key at offset 12"},
      {R"({"name":"a","x":{"k":1,"k":2}})", "name", "record: duplicate key at offset 23"},
      // Not a record.
      {R"(["name"])", "name", "record: invalid type: array, expected an object"},
      {R"("name")", "name", "record: invalid type: string, expected an object"},
      {"42", "name", "record: invalid type: number, expected an object"},
      // Malformed.
      {R"({"name":"a")", "name", "record: expected `,` or `}` at offset 11"},
      {R"({"name":"a})", "name", "record: unterminated string at offset 8"},
      {R"({"name" "a"})", "name", "record: expected `:` at offset 8"},
      {R"({name:"a"})", "name", "record: expected a key at offset 1"},
      {R"({"name":"a",})", "name", "record: expected a key at offset 12"},
      {R"({"name":"a"} x)", "name", "record: trailing characters at offset 13"},
      {R"({"name":"a\x"})", "name", "record: invalid escape at offset 10"},
      {R"({"name":"a\u12"})", "name", "record: invalid escape at offset 10"},
      // A lone surrogate (a name cut inside an emoji) is U+FFFD.
      {R"({"name":"\ud800"})", "name", "value: \xEF\xBF\xBD"},
      {R"({"name":"\udc00\ud800"})", "name", "value: \xEF\xBF\xBD\xEF\xBF\xBD"},
      {R"({"name":"fatura \ud83d.pdf"})", "name", "value: fatura \xEF\xBF\xBD.pdf"},
      {R"({"name":"\ud83d\u0041"})", "name", "value: \xEF\xBF\xBD" "A"},
      {"{\"name\":\"a\nb\"}", "name", "record: control character in string at offset 10"},
      {"{\"name\":\"\xc3\"}", "name", "record: invalid UTF-8 in string at offset 9"},
      {"{\"name\":\"\xed\xa0\x80\"}", "name", "record: invalid UTF-8 in string at offset 9"},
      {"{\"name\":\"\xc0\xaf\"}", "name", "record: invalid UTF-8 in string at offset 9"},
      {R"({"name":01})", "name", "record: expected `,` or `}` at offset 9"},
      {R"({"name":-})", "name", "record: invalid number at offset 9"},
      {R"({"name":1.})", "name", "record: invalid number at offset 10"},
      {R"({"name":nul})", "name", "record: expected a value at offset 8"},
      {"{\"x\":" + std::string(200, '[') + std::string(200, ']') + "}", "name",
       "record: nesting too deep at offset 133"},
  };
  for (const auto& c : cases) EXPECT_EQ(member_or_reason(c.json, c.key), c.outcome) << c.json;
}

TEST(ArgumentRecord, PlainStringsAreViewsIntoTheRecord) {
  std::string json = R"({"name":"belge.pdf","data":")" + std::string(1 << 20, 'A') + R"("})";
  const auto record = ArgumentRecord::read(json);
  ASSERT_TRUE(record);
  const auto data = record->string_member("data");
  ASSERT_TRUE(data);
  EXPECT_FALSE(data->is_copy());
  EXPECT_EQ(data->view().size(), 1u << 20);
  EXPECT_GE(data->view().data(), json.data());
  EXPECT_LE(data->view().data() + data->view().size(), json.data() + json.size());
}

// What a command writes through a plain value lands in the record itself,
// within the value's quotes and nowhere else; through an escaped value, in
// its copy alone.
TEST(ArgumentRecord, WritableValuesAreTheRecordsOwnBytesOrTheCopys) {
  std::string json = R"({"name":"belge.pdf","data":"QUJD","html":"a\nb"})";
  const std::string before = json;
  const auto record = ArgumentRecord::read(json);
  ASSERT_TRUE(record);
  auto data = record->string_member("data");
  ASSERT_TRUE(data);
  const std::span<char> span = data->writable();
  ASSERT_EQ(span.size(), 4u);
  std::fill(span.begin(), span.end(), '#');
  EXPECT_EQ(json, R"({"name":"belge.pdf","data":"####","html":"a\nb"})");

  auto html = record->string_member("html");
  ASSERT_TRUE(html);
  ASSERT_TRUE(html->is_copy());
  const std::span<char> copy = html->writable();
  ASSERT_EQ(std::string(copy.data(), copy.size()), "a\nb");
  copy[0] = 'X';
  EXPECT_EQ(html->view(), "X\nb");
  EXPECT_EQ(json.substr(json.size() - 7), before.substr(before.size() - 7));
  EXPECT_EQ(record->string_member("name")->view(), "belge.pdf");
}

// The scan of long strings goes by blocks; whatever stops it must be seen
// at any place in a block.
TEST(ArgumentRecord, FindsEscapesControlsAndUtf8AnywhereInALongString) {
  const std::string prefix = R"({"data":")";
  for (std::size_t at = 0; at < 200; ++at) {
    const std::string before(at, 'A'), after(150, 'B');
    std::string escaped_json = prefix + before + "\\n" + after + "\"}";
    const auto escaped = ArgumentRecord::read(escaped_json);
    ASSERT_TRUE(escaped) << at;
    const auto value = escaped->string_member("data");
    ASSERT_TRUE(value) << at;
    EXPECT_TRUE(value->is_copy()) << at;
    EXPECT_EQ(value->view(), before + "\n" + after) << at;

    std::string unicode_json = prefix + before + "ç" + after + "\"}";
    const auto unicode = ArgumentRecord::read(unicode_json);
    ASSERT_TRUE(unicode) << at;
    EXPECT_FALSE(unicode->string_member("data")->is_copy()) << at;
    EXPECT_EQ(unicode->string_member("data")->view(), before + "ç" + after) << at;

    std::string control_json = prefix + before + "\x01" + after + "\"}";
    const auto control = ArgumentRecord::read(control_json);
    ASSERT_FALSE(control) << at;
    EXPECT_EQ(control.error(), "control character in string at offset " + std::to_string(prefix.size() + at));

    std::string ended_json = prefix + before + "\",\"name\":\"x\"}";
    const auto ended = ArgumentRecord::read(ended_json);
    ASSERT_TRUE(ended) << at;
    EXPECT_EQ(ended->string_member("data")->view(), before) << at;
  }
}

TEST(ArgumentRecord, EscapedStringsAreDecodedCopies) {
  std::string json = R"({"html":"<p class=\"a\">\n</p>"})";
  const auto record = ArgumentRecord::read(json);
  ASSERT_TRUE(record);
  const auto html = record->string_member("html");
  ASSERT_TRUE(html);
  EXPECT_TRUE(html->is_copy());
  EXPECT_EQ(html->view(), "<p class=\"a\">\n</p>");
}

TEST(StringArgument, NamesTheKeyTheCommandAndTheReason) {
  std::string number = R"({"name":5})";
  const auto record = ArgumentRecord::read(number);
  EXPECT_EQ(string_argument(record, "save_download", "name").error(),
            "invalid args `name` for command `save_download`: invalid type: number, expected a string");
  EXPECT_EQ(string_argument(record, "save_download", "data").error(),
            "invalid args `data` for command `save_download`: missing field");
  std::string unfinished = "{";
  const auto broken = ArgumentRecord::read(unfinished);
  EXPECT_EQ(string_argument(broken, "print_html", "html").error(),
            "invalid args `html` for command `print_html`: expected a key at offset 1");
  std::string html = R"({"html":"x"})";
  const auto good = ArgumentRecord::read(html);
  EXPECT_EQ(string_argument(good, "print_html", "html")->view(), "x");
}

TEST(UnescapeJsonString, DecodesEveryEscape) {
  EXPECT_EQ(unescape_json_string(R"(a\"\\\/\b\f\n\r\tz)").value(), "a\"\\/\b\f\n\r\tz");
  EXPECT_EQ(unescape_json_string(R"(\u0041\u00e7\u20ac\ud834\udd1e)").value(), "Aç€𝄞");
  EXPECT_EQ(unescape_json_string(R"(\u0000)").value(), std::string(1, '\0'));
  EXPECT_FALSE(unescape_json_string(R"(\q)"));
  EXPECT_EQ(unescape_json_string(R"(\ud834)").value(), "\xEF\xBF\xBD");  // a lone surrogate is U+FFFD
  EXPECT_FALSE(unescape_json_string("\\"));
}

}  // namespace
}  // namespace pelikent::codecs
