// Writing a text as a JSON string literal (RFC 8259).
#pragma once

#include <string>
#include <string_view>

namespace pelikent::commands {

// The text in double quotes. Only the quotation mark, the backslash and
// U+0000 to U+001F are escaped: \b \f \n \r \t in their short forms, the
// rest as \u00xx with lower-case hex. "/" and non-ASCII stay as they are, so
// the literal can be dropped into a page script byte for byte.
std::string json_string_literal(std::string_view text);

}  // namespace pelikent::commands
