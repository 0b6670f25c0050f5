#include "codecs/json_arguments.hpp"
#include "codecs/json_argument_stream.hpp"
#include "codecs/json_reading.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

namespace pelikent::codecs {
namespace {

// Folds both steps into one string whose prefix tells which of them ended the read. The by-value
// parameter gives the record a buffer to point into for the length of the call; the result is
// built as a new string, because a view would dangle once that buffer is gone.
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
      {R"({"name":"\ud83d\u0041"})", "name",
       "value: \xEF\xBF\xBD"
       "A"},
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

// A megabyte of data makes a needless copy costly. Besides is_copy(), the pointers are compared,
// so the view must lie wholly within the bytes of json.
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
  // Taken before anything is written, to compare the untouched tail of the record against later.
  const std::string before = json;
  const auto record = ArgumentRecord::read(json);
  ASSERT_TRUE(record);
  auto data = record->string_member("data");
  ASSERT_TRUE(data);
  const std::span<char> span = data->writable();
  ASSERT_EQ(span.size(), 4u);
  std::fill(span.begin(), span.end(), '#');
  // Comparing the whole text, not just the value, also catches a write that spills onto the quotes
  // or a neighbouring member.
  EXPECT_EQ(json, R"({"name":"belge.pdf","data":"####","html":"a\nb"})");

  auto html = record->string_member("html");
  ASSERT_TRUE(html);
  ASSERT_TRUE(html->is_copy());
  const std::span<char> copy = html->writable();
  // In the record this value takes four bytes, with the backslash and the n apart; decoded it is
  // three, so it cannot be a plain view of the record.
  ASSERT_EQ(std::string(copy.data(), copy.size()), "a\nb");
  copy[0] = 'X';
  EXPECT_EQ(html->view(), "X\nb");
  // The last 7 bytes are the quoted, still escaped html value and the closing brace. They must be
  // unchanged after the write to the copy.
  EXPECT_EQ(json.substr(json.size() - 7), before.substr(before.size() - 7));
  EXPECT_EQ(record->string_member("name")->view(), "belge.pdf");
}

// The scan of long strings goes by blocks; whatever stops it must be seen
// at any place in a block.
TEST(ArgumentRecord, FindsEscapesControlsAndUtf8AnywhereInALongString) {
  const std::string prefix = R"({"data":")";
  // Moves the special byte through 200 successive positions. The 150 bytes after it ensure that
  // the scan also resumes correctly and keeps the rest of the string.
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
    // Valid multi-byte UTF-8 needs checking but no decoding, so it must not force a copy as an
    // escape does.
    EXPECT_FALSE(unicode->string_member("data")->is_copy()) << at;
    EXPECT_EQ(unicode->string_member("data")->view(), before + "ç" + after) << at;

    std::string control_json = prefix + before + "\x01" + after + "\"}";
    const auto control = ArgumentRecord::read(control_json);
    ASSERT_FALSE(control) << at;
    // The prefix is 9 bytes long, so with at = 0 the control character is reported at offset 9,
    // and with at = 199 at offset 208.
    EXPECT_EQ(control.error(), "control character in string at offset " + std::to_string(prefix.size() + at));

    // The closing quote is the byte that moves here. A second member follows it, so a scan that
    // ran past the quote would return too much; at = 0 gives an empty value.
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

// string_argument takes the result of read() as it is, failed or not, so one call reports both a
// broken record and a bad member.
TEST(StringArgument, NamesTheKeyTheCommandAndTheReason) {
  std::string number = R"({"name":5})";
  const auto record = ArgumentRecord::read(number);
  EXPECT_EQ(string_argument(record, "save_download", "name").error(),
            "invalid args `name` for command `save_download`: invalid type: number, expected a string");
  EXPECT_EQ(string_argument(record, "save_download", "data").error(),
            "invalid args `data` for command `save_download`: missing field");
  // Offset 1 is the end of this one-byte text: input that stops early is reported at the place
  // where the next token was due.
  std::string unfinished = "{";
  const auto broken = ArgumentRecord::read(unfinished);
  EXPECT_EQ(string_argument(broken, "print_html", "html").error(),
            "invalid args `html` for command `print_html`: expected a key at offset 1");
  std::string html = R"({"html":"x"})";
  const auto good = ArgumentRecord::read(html);
  EXPECT_EQ(string_argument(good, "print_html", "html")->view(), "x");
}

// A record of "name" and `count` keys "k0", "k1", … (values 0), in it or
// in two nested objects "x" and "y" by halves; `at` is the offset of the
// opening quote of its key numbered `marked` (from 1, "name" the first).
struct ManyKeys {
  std::string json;
  std::size_t at = 0;
};

ManyKeys many_keys(std::size_t count, std::size_t marked, bool two_objects = false) {
  ManyKeys keys{"{", 0};
  std::size_t numbered = 0;
  const auto key = [&](const std::string& name, const char* value) {
    if (keys.json.back() != '{') keys.json += ",";
    if (++numbered == marked) keys.at = keys.json.size();
    keys.json += "\"" + name + "\":" + value;
  };
  key("name", "\"a\"");
  for (std::size_t k = 0; k < count; ++k) {
    if (two_objects && k == 0) key("x", "{");
    if (two_objects && k == count / 2) {
      keys.json += "}";
      key("y", "{");
    }
    key("k" + std::to_string(k), "0");
  }
  keys.json += two_objects ? "}}" : "}";
  return keys;
}

// The record as ArgumentRecord::read and as ArgumentStream (fed in pieces
// of `cut` bytes) see it, `name` bounded to `most` bytes.
std::string whole_outcome(std::string json, std::size_t most) {
  const BoundedMember bounded[] = {{"name", most}};
  const auto record = ArgumentRecord::read(json, bounded);
  if (!record) return "record: " + record.error();
  const auto name = record->string_member("name");
  return name ? "value: " + std::string(name->view()) : "member: " + name.error();
}

std::string parted_outcome(const std::string& json, std::size_t most, std::size_t cut, std::size_t* most_held) {
  ArgumentStream stream({{"name", most}}, "data", [](std::span<char>) {});
  std::string window;
  for (std::size_t at = 0; at < json.size(); at += cut) {
    window.append(json, at, cut);
    if (at + cut >= json.size()) break;
    stream.feed(window);
    *most_held = std::max(*most_held, stream.bytes_held());
  }
  stream.finish(window);
  if (const auto record = stream.record(); !record) return "record: " + record.error();
  const auto name = stream.kept_string("name");
  return name ? "value: " + *name : "member: " + name.error();
}

// A kept member's text, a key's text and a record's keys each have their
// bound, which both readers hold alike: the same refusal at the same
// offset, as soon as the bound is passed, whatever follows. The reader in
// parts never holds more than the bounds let it.
TEST(RecordBounds, BothReadersRefuseWhatPassesABoundAlike) {
  using json_reading::most_key_bytes;
  using json_reading::most_keys;
  const std::string long_key(most_key_bytes, 'k');
  const ManyKeys all_keys = many_keys(most_keys - 1, 0);  // and "name": the most a record may have
  const ManyKeys one_too_many = many_keys(most_keys, most_keys + 1);
  const ManyKeys far_too_many = many_keys(160000, most_keys + 1);  // 1.9 MB
  const ManyKeys too_many_nested = many_keys(most_keys, most_keys + 1, true);
  ManyKeys twice = many_keys(most_keys - 2, 0);
  twice.at = twice.json.size() - 1;
  twice.json.insert(twice.at, ",\"k7\":1");
  twice.at += 1;
  const struct {
    std::string json;
    std::string outcome;
  } cases[] = {
      // `name` within 8 bytes as written, and past them by a byte, by an
      // escape, before a fault that would come later, or unterminated.
      {R"({"name":"12345678","data":"QQ=="})", "value: 12345678"},
      {R"({"name":"123456\n"})", "value: 123456\n"},
      {R"({"name":"123456789","data":"QQ=="})", "record: string longer than 8 bytes at offset 8"},
      {R"({"name":"1234567\n"})", "record: string longer than 8 bytes at offset 8"},
      {R"({"name":"12345\u00e7"})", "record: string longer than 8 bytes at offset 8"},
      {"{\"name\":\"1234567ç\"}", "record: string longer than 8 bytes at offset 8"},
      {"{\"name\":\"123456789\x01\"}", "record: string longer than 8 bytes at offset 8"},
      {R"({"name":"123456789\x"})", "record: string longer than 8 bytes at offset 8"},
      {R"({"name":"123456789)", "record: string longer than 8 bytes at offset 8"},
      {R"({"data":"QQ==","n\u0061me":"123456789"})", "record: string longer than 8 bytes at offset 27"},
      {"{\"name\":\"1234\x01\"}", "record: control character in string at offset 13"},
      // Only the top-level member is bounded, and only as a string.
      {R"({"name":"a","data":")" + std::string(5000, 'Q') + R"("})", "value: a"},
      {R"({"name":"a","x":{"name":"123456789"}})", "value: a"},
      {R"({"name":123456789})", "member: invalid type: number, expected a string"},
      // A key within its bound and past it, anywhere in the record.
      {R"({"name":"a",")" + long_key + R"(":0})", "value: a"},
      {R"({"name":"a",")" + long_key + R"(k":0})", "record: key longer than 1024 bytes at offset 12"},
      {R"({"name":"a","x":[{")" + long_key + R"(\n":0}]})", "record: key longer than 1024 bytes at offset 18"},
      // As many keys as a record may have, one more, far more, and more
      // over two objects; a key found twice among many.
      {all_keys.json, "value: a"},
      {one_too_many.json, "record: more than 1024 keys at offset " + std::to_string(one_too_many.at)},
      {far_too_many.json, "record: more than 1024 keys at offset " + std::to_string(far_too_many.at)},
      {too_many_nested.json, "record: more than 1024 keys at offset " + std::to_string(too_many_nested.at)},
      {twice.json, "record: duplicate key at offset " + std::to_string(twice.at)},
  };
  for (const auto& c : cases) {
    const std::string label = c.json.substr(0, 60);
    EXPECT_EQ(whole_outcome(c.json, 8), c.outcome) << label;
    for (const std::size_t cut :
         c.json.size() < 100000 ? std::vector<std::size_t>{1, 7, 4096} : std::vector<std::size_t>{4096}) {
      std::size_t most_held = 0;
      EXPECT_EQ(parted_outcome(c.json, 8, cut, &most_held), c.outcome) << label << " in pieces of " << cut;
      // At most the keys of a record, with their strings' own room.
      EXPECT_LT(most_held, most_keys * 64 + 2 * most_key_bytes) << label << " in pieces of " << cut;
    }
  }
}

// A kept member of hundreds of megabytes, in parts: refused within its
// bound, and nothing more of it is held.
TEST(RecordBounds, AKeptMemberPastItsBoundIsHeldNoFurther) {
  ArgumentStream stream({{"name", 4096}}, "data", [](std::span<char>) {});
  std::string window = R"({"name":")";
  const std::string part(1 << 20, 'n');
  std::size_t most_held = 0;
  for (int n = 0; n < 64; ++n) {
    window += part;
    stream.feed(window);
    most_held = std::max(most_held, stream.bytes_held());
    EXPECT_TRUE(window.empty());
  }
  EXPECT_TRUE(stream.failed());
  EXPECT_LE(most_held, 2u * 4096u);
  window = R"(","data":""})";
  stream.finish(window);
  EXPECT_EQ(stream.record().error(), "string longer than 4096 bytes at offset 8");
}

TEST(UnescapeJsonString, DecodesEveryEscape) {
  EXPECT_EQ(unescape_json_string(R"(a\"\\\/\b\f\n\r\tz)").value(), "a\"\\/\b\f\n\r\tz");
  EXPECT_EQ(unescape_json_string(R"(\u0041\u00e7\u20ac\ud834\udd1e)").value(), "Aç€𝄞");
  // The expected string is built with a length, since a "\0" literal would convert to an empty
  // string and hide a lost NUL.
  EXPECT_EQ(unescape_json_string(R"(\u0000)").value(), std::string(1, '\0'));
  EXPECT_FALSE(unescape_json_string(R"(\q)"));
  EXPECT_EQ(unescape_json_string(R"(\ud834)").value(), "\xEF\xBF\xBD");  // a lone surrogate is U+FFFD
  // A lone backslash has nothing after it to name the escape, so it must fail, not read beyond the
  // end.
  EXPECT_FALSE(unescape_json_string("\\"));
}

}  // namespace
}  // namespace pelikent::codecs
