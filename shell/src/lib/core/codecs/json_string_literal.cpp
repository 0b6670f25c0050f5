#include "core/codecs/json_string_literal.hpp"

namespace pelikent::codecs {

std::string json_string_literal(std::string_view text) {
  std::string literal;
  literal.reserve(text.size() + 2);
  literal += '"';
  for (const char c : text) append_json_escaped(literal, c);
  literal += '"';
  return literal;
}

}  // namespace pelikent::codecs
