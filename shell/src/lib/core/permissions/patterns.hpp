// Matching of remote address patterns and of window / web view label globs.
#pragma once

#include <string_view>

namespace pelikent::permissions {

// An address pattern in URL Pattern style, as the capabilities and scopes
// use them: "*" stands for any remainder (any run of characters, "/"
// included). A pattern that stops after the host ("https://host") names
// the root path, so it matches "https://host/" and "https://host" alike.
// Scheme and host compare case-insensitively.
bool address_matches(std::string_view pattern, std::string_view address);

// A label glob: "*" any run of characters, "?" one character, the rest
// literal.
bool label_matches(std::string_view pattern, std::string_view label);

}  // namespace pelikent::permissions
