// The access check every page call passes before any handler sees it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/permissions/permission_set.hpp"
#include "platform/platform.hpp"

namespace pelikent::permissions {

// What an allowed call carries on to its handler: the scope values of the
// entries that admitted it, together with the granted global scope of the
// command's catalogue.
struct Grant {
  std::vector<const AclEntry*> entries;
  ScopeValues scope;
};

// The address the check judges a remote caller by. The bridge knows the
// calling document's origin (taken from the engine, so a frame of another
// origin inside a panel page is judged by its own origin, not the top
// document's); its path is not known, so the origin's root stands for it.
std::string caller_address(const platform::Caller& caller);

// Denied entries first, then the allowed entries whose context (local page
// or remote address pattern) and window or web view label pattern fit the
// caller. Refuses with "Command <name> not allowed by ACL".
platform::Result<Grant> check_access(const PermissionSet& set, std::string_view command,
                                     const platform::Caller& caller);

std::string refusal_text(std::string_view command);

}  // namespace pelikent::permissions
