// Permission catalogues and capabilities, as read from shell/permissions and
// shell/capabilities (our own JSON form, see shell/permissions/README.md).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/permissions/permission_set.hpp"
#include "platform/platform.hpp"

namespace pelikent::permissions {

struct Permission {
  std::string identifier;
  std::vector<std::string> allow;  // command names within the catalogue
  std::vector<std::string> deny;
  std::optional<ScopeValues> scope;
};

struct PermissionGroup {
  std::string identifier;
  // Permissions or groups: bare identifiers of this catalogue, or
  // "<catalogue>:<identifier>" of another one.
  std::vector<std::string> members;
};

// The permissions of one command owner. The shell's own catalogue ("own")
// keys its commands by bare name, every other one by "<name>|<command>".
struct Catalogue {
  std::string name;
  bool own = false;
  std::vector<std::string> commands;
  std::vector<Permission> permissions;
  std::vector<PermissionGroup> groups;  // "default" is the default group

  std::string command_key(std::string_view command) const;
};

struct Capability {
  std::string identifier;
  std::vector<std::string> windows;   // label globs
  std::vector<std::string> webviews;  // label globs
  bool local = false;                 // pages of the shell's own origin count
  std::vector<std::string> remote;    // address patterns, in order
  // Bare identifiers name the shell's own catalogue; "<catalogue>:<id>"
  // another one ("notification:default", "core:default").
  std::vector<std::string> permissions;
};

platform::Result<Catalogue> read_catalogue(std::string_view json_text);
platform::Result<Capability> read_capability(std::string_view json_text);

}  // namespace pelikent::permissions
