// Host parsing for the URL parser: domains, IPv4, IPv6 and opaque hosts.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace pelikent::url_detail {

// `special` is whether the address's scheme is special: its host is then a
// domain (lower-cased) or an IPv4 address; otherwise an opaque host.
platform::Result<std::string> parse_host(std::string_view input, bool special);

// Shared with the path, query and fragment encoders.
enum class EncodeSet { c0_control, fragment, query, special_query, path, userinfo };
void percent_encode_into(std::string& out, std::string_view input, EncodeSet set);

// "%XX" becomes its byte; a "%" without two hex digits stays as it is.
std::string percent_decode(std::string_view input);

}  // namespace pelikent::url_detail
