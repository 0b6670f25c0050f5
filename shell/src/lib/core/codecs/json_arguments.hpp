// Reading the argument record of a command call: the top-level JSON object
// whose members are the command's arguments. The record of save_download can
// hold a hundred megabytes of Base64, so string values are handed out as
// views into the record's text whenever they contain no escapes; only an
// escaped string is decoded into a copy.
#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/platform.hpp"

namespace pelikent::codecs {

// A string argument: a view into the record, or its decoded copy.
class JsonString {
 public:
  explicit JsonString(std::string_view unescaped) : text_(unescaped) {}
  explicit JsonString(std::string decoded) : text_(std::move(decoded)) {}

  std::string_view view() const {
    if (const auto* copy = std::get_if<std::string>(&text_)) return *copy;
    return std::get<std::string_view>(text_);
  }
  // True when the value had escapes and lives in its own copy.
  bool is_copy() const { return std::holds_alternative<std::string>(text_); }

 private:
  std::variant<std::string_view, std::string> text_;
};

enum class JsonKind { null, boolean, number, string, array, object };

// The members of an argument record, as read from its text (which must
// outlive the record). An empty text and "null" stand for a record without
// members: pages call print_page without one.
class ArgumentRecord {
 public:
  static platform::Result<ArgumentRecord> read(std::string_view json);
  // The record points into its text: a temporary text would leave it dangling.
  template <class Text>
    requires std::same_as<Text, std::string>
  static platform::Result<ArgumentRecord> read(Text&& json) = delete;

  // The value of `key` as a string, or the reader's reason: "missing field",
  // "duplicate field", "invalid type: number, expected a string", …
  platform::Result<JsonString> string_member(std::string_view key) const;

  std::size_t size() const { return members_.size(); }

  struct Member {
    std::string key;
    JsonKind kind = JsonKind::null;
    std::string_view content;  // a string's text between the quotes
    bool escaped = false;
  };

 private:
  std::vector<Member> members_;
};

// One string argument of a command, with the bridge's argument error:
// "invalid args `data` for command `save_download`: missing field".
platform::Result<JsonString> string_argument(const platform::Result<ArgumentRecord>& record,
                                             std::string_view command, std::string_view key);

// The decoded text of a JSON string's content (between the quotes), as the
// reader found it. Exposed for tests; fails on malformed escapes.
platform::Result<std::string> unescape_json_string(std::string_view content);

}  // namespace pelikent::codecs
