// Reading the argument record of a command call: the top-level JSON object
// whose members are the command's arguments. The record of save_download can
// hold a hundred megabytes of Base64, so string values are handed out as
// spans of the record's own text whenever they contain no escapes; only an
// escaped string is decoded into a copy. The record is the command's to use
// up (see platform::CommandHandler): either form is writable, so a payload
// can be decoded where it lies.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/platform.hpp"

namespace pelikent::codecs {

// A string argument: a span of the record's text, or its decoded copy.
class JsonString {
 public:
  explicit JsonString(std::span<char> unescaped) : text_(unescaped) {}
  explicit JsonString(std::string decoded) : text_(std::move(decoded)) {}

  std::string_view view() const {
    if (const auto* copy = std::get_if<std::string>(&text_)) return *copy;
    const auto& span = std::get<std::span<char>>(text_);
    return {span.data(), span.size()};
  }
  // The same bytes, to overwrite: the record's own text, or the copy (valid
  // while this JsonString stays where it is).
  std::span<char> writable() {
    if (auto* copy = std::get_if<std::string>(&text_)) return {copy->data(), copy->size()};
    return std::get<std::span<char>>(text_);
  }
  // True when the value had escapes and lives in its own copy.
  bool is_copy() const { return std::holds_alternative<std::string>(text_); }

 private:
  std::variant<std::span<char>, std::string> text_;
};

enum class JsonKind { null, boolean, number, string, array, object };

// A top-level string member that a command keeps as a text of its own (a
// file's name), beside the record or its parts: both readers refuse a
// record in which its text, as written between its quotes, passes
// `most_bytes`, as soon as it does, whatever follows ("string longer than
// 4096 bytes at offset 8").
struct BoundedMember {
  BoundedMember(std::string member_key, std::size_t most) : key(std::move(member_key)), most_bytes(most) {}
  std::string key;
  std::size_t most_bytes;
};

// The members of an argument record, as read from its text (which must
// outlive the record, and which the string values it hands out point into).
// An empty text and "null" stand for a record without members: pages call
// print_page without one. Besides the members' bounds, a record may have
// no more keys than json_reading::most_keys, none longer than
// json_reading::most_key_bytes, and no key twice in one object.
class ArgumentRecord {
 public:
  static platform::Result<ArgumentRecord> read(std::string& json, std::span<const BoundedMember> bounded = {});

  // The value of `key` as a string, or the reader's reason: "missing field",
  // "duplicate field", "invalid type: number, expected a string", …
  platform::Result<JsonString> string_member(std::string_view key) const;

  std::size_t size() const { return members_.size(); }

  struct Member {
    std::string key;
    JsonKind kind = JsonKind::null;
    // A string's text between the quotes: where it starts in the record's
    // text, and its length.
    std::size_t offset = 0;
    std::size_t length = 0;
    bool escaped = false;
  };

 private:
  std::span<char> text_;
  std::vector<Member> members_;
};

// The bridge's argument error: "invalid args `<key>` for command
// `<command>`: <reason>".
std::string argument_error(std::string_view command, std::string_view key, std::string_view reason);

// One string argument of a command, with the bridge's argument error:
// "invalid args `data` for command `save_download`: missing field".
platform::Result<JsonString> string_argument(const platform::Result<ArgumentRecord>& record, std::string_view command,
                                             std::string_view key);

// From `at`, the first byte of a string's text that is not plain printable
// ASCII (the quote, the backslash, a control byte, a byte of a multi-byte
// character), or the text's end: the reader's fast loop, shared with the
// reader of records in parts (json_argument_stream.hpp).
std::size_t skip_plain_string_bytes(std::string_view text, std::size_t at);

// The decoded text of a JSON string's content (between the quotes), as the
// reader found it. Exposed for tests; fails on malformed escapes.
platform::Result<std::string> unescape_json_string(std::string_view content);

}  // namespace pelikent::codecs
