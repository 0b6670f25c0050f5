// The opener's address scope: an address is admitted when an allow pattern
// matches it and no deny pattern does. No scope admits nothing.
#pragma once

#include <string_view>

#include "core/permissions/permission_set.hpp"

namespace pelikent::plugins {

bool address_in_scope(const permissions::ScopeValues& scope, std::string_view address);

}  // namespace pelikent::plugins
