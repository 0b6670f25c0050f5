#include "codecs/json_string_literal.hpp"

#include "codecs/utf8.hpp"

namespace pelikent::codecs {
namespace {

void append_escaped_ascii(std::string& out, char c) {
  static constexpr char hex[] = "0123456789abcdef";
  switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\b': out += "\\b"; break;
    case '\f': out += "\\f"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default: {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7F) {
        out += "\\u00";
        out += hex[byte >> 4];
        out += hex[byte & 0x0F];
      } else {
        out += c;
      }
    }
  }
}

}  // namespace

void append_json_string_literal(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      append_escaped_ascii(out, text[i]);
      ++i;
      continue;
    }
    const auto scalar = utf8::read_scalar(text, i);
    if (scalar.length == 0) {
      out += "\\ufffd";
      ++i;
    } else {
      if (scalar.value == 0x2028 || scalar.value == 0x2029)
        out += scalar.value == 0x2028 ? "\\u2028" : "\\u2029";
      else
        out.append(text.substr(i, scalar.length));
      i += scalar.length;
    }
  }
  out += '"';
}

std::string json_string_literal(std::string_view text) {
  std::string literal;
  literal.reserve(text.size() + 2);
  append_json_string_literal(literal, text);
  return literal;
}

}  // namespace pelikent::codecs
