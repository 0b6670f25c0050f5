// The one writer of JSON string literals (RFC 8259): the shell's replies,
// the platform commands' replies and values, the bridge's own failure
// texts, and texts dropped into page scripts all go through it.
#pragma once

#include <string>
#include <string_view>

namespace pelikent::codecs {

// The text in double quotes. Escaped: the quotation mark, the backslash,
// U+0000 to U+001F (\b \f \n \r \t in their short forms, the rest as \u00xx
// with lower-case hex), DEL, and U+2028 and U+2029 (line ends to older script
// engines). "/" and all other characters stay as they are, so the literal
// can be dropped into a page script byte for byte. A byte that is not part
// of well-formed UTF-8 is written as \ufffd: the result is always valid JSON.
std::string json_string_literal(std::string_view text);

// Appends the literal to `out`.
void append_json_string_literal(std::string& out, std::string_view text);

}  // namespace pelikent::codecs
