// The resolved permission set: which windows and page origins may call each
// command. Built from the catalogues and capabilities when the program is
// built (see shell/permissions), read-only at run time.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelikent::permissions {

// Values a command's own check consults, e.g. the addresses the opener
// may open. Patterns as for remote pages ("*" is any remainder).
struct ScopeValues {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
  bool operator==(const ScopeValues&) const = default;
};

// Adds `from`'s values after those already in `to`, in their order.
inline void append_scope(ScopeValues& to, const ScopeValues& from) {
  to.allow.insert(to.allow.end(), from.allow.begin(), from.allow.end());
  to.deny.insert(to.deny.end(), from.deny.begin(), from.deny.end());
}

// One way a command may be called.
struct AclEntry {
  // none: pages of the shell's own origin; otherwise a remote address pattern.
  std::optional<std::string> remote;
  std::vector<std::string> windows;   // label globs
  std::vector<std::string> webviews;  // label globs
  std::optional<std::size_t> scope;   // index into PermissionSet::command_scopes
  bool operator==(const AclEntry&) const = default;
};

using CommandEntries = std::map<std::string, std::vector<AclEntry>, std::less<>>;

// Commands are keyed by bare name for the shell's own ("save_download") and
// by "<catalogue>|<command>" for the platform's ("notification|notify",
// "core:window|inner_size").
struct PermissionSet {
  CommandEntries allowed;
  CommandEntries denied;
  std::vector<ScopeValues> command_scopes;
  // Scope values of granted scope-only permissions, by the catalogue's key
  // prefix ("opener", "core:window"; "" for the shell's own catalogue).
  std::map<std::string, ScopeValues, std::less<>> global_scopes;
  bool operator==(const PermissionSet&) const = default;
};

// The set the program carries, generated at build time.
const PermissionSet& builtin_permission_set();

}  // namespace pelikent::permissions
