// Resolution of catalogues and capabilities into the permission set. Runs
// in the build (shell/permissions/resolve_tables.cpp); every fault in the
// data fails the build there, not the program.
#pragma once

#include <vector>

#include "core/permissions/catalogue.hpp"
#include "core/permissions/permission_set.hpp"

namespace pelikent::permissions {

// For each capability in order, each granted permission (groups expanded
// depth-first in their listed order, a permission taken once per
// capability) and each command it allows or denies: one entry per context,
// the local one first if the capability admits local pages, then one per
// remote pattern in list order. A permission's scope is referenced by its
// command entries; a scope-only permission adds to its catalogue's global
// scope.
platform::Result<PermissionSet> resolve(const std::vector<Catalogue>& catalogues,
                                        const std::vector<Capability>& capabilities);

}  // namespace pelikent::permissions
