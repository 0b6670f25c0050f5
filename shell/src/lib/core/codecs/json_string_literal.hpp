// Writing a text as a JSON string literal (RFC 8259).
#pragma once

#include <string>
#include <string_view>

namespace pelikent::codecs {

// The text in double quotes. Only the quotation mark, the backslash and
// U+0000 to U+001F are escaped: \b \f \n \r \t in their short forms, the
// rest as \u00xx with lower-case hex. "/" and non-ASCII stay as they are, so
// the literal can be dropped into a page script byte for byte.
std::string json_string_literal(std::string_view text);

// One byte of a string literal's content, escaped as above.
inline void append_json_escaped(std::string& literal, char c) {
  static constexpr char hex[] = "0123456789abcdef";
  switch (c) {
    case '"': literal += "\\\""; break;
    case '\\': literal += "\\\\"; break;
    case '\b': literal += "\\b"; break;
    case '\f': literal += "\\f"; break;
    case '\n': literal += "\\n"; break;
    case '\r': literal += "\\r"; break;
    case '\t': literal += "\\t"; break;
    default: {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20) {
        literal += "\\u00";
        literal += hex[byte >> 4];
        literal += hex[byte & 0x0F];
      } else {
        literal += c;
      }
    }
  }
}

}  // namespace pelikent::codecs
