#include "core/commands/json_string_literal.hpp"

namespace pelikent::commands {

std::string json_string_literal(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string literal;
  literal.reserve(text.size() + 2);
  literal += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': literal += "\\\""; break;
      case '\\': literal += "\\\\"; break;
      case '\b': literal += "\\b"; break;
      case '\f': literal += "\\f"; break;
      case '\n': literal += "\\n"; break;
      case '\r': literal += "\\r"; break;
      case '\t': literal += "\\t"; break;
      default:
        if (byte < 0x20) {
          literal += "\\u00";
          literal += hex[byte >> 4];
          literal += hex[byte & 0x0F];
        } else {
          literal += c;
        }
    }
  }
  literal += '"';
  return literal;
}

}  // namespace pelikent::commands
