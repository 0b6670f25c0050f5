#include "core/permissions/resolve.hpp"

#include <algorithm>
#include <set>

namespace pelikent::permissions {

namespace {

struct Reference {
  const Catalogue* catalogue;
  const Permission* permission;
};

class Resolver {
 public:
  explicit Resolver(const std::vector<Catalogue>& catalogues) : catalogues_(catalogues) {}

  platform::Result<> check_catalogues() const {
    std::set<std::string> names;
    for (const Catalogue& catalogue : catalogues_) {
      if (!names.insert(catalogue.name).second)
        return platform::failure("catalogue " + catalogue.name + " given twice");
      std::set<std::string> identifiers;
      for (const Permission& permission : catalogue.permissions) {
        if (!identifiers.insert(permission.identifier).second)
          return platform::failure(catalogue.name + ": " + permission.identifier + " given twice");
        for (const auto* list : {&permission.allow, &permission.deny})
          for (const std::string& command : *list)
            if (std::ranges::find(catalogue.commands, command) == catalogue.commands.end())
              return platform::failure(catalogue.name + ":" + permission.identifier + " names the unknown command " +
                                       command);
      }
      for (const PermissionGroup& group : catalogue.groups)
        if (!identifiers.insert(group.identifier).second)
          return platform::failure(catalogue.name + ": " + group.identifier + " given twice");
    }
    if (std::ranges::count_if(catalogues_, [](const auto& c) { return c.own; }) > 1)
      return platform::failure("more than one catalogue of the shell's own");
    return {};
  }

  // Expands a granted name into permissions, depth-first, each taken once.
  platform::Result<> expand(std::string_view name, const Catalogue* context, std::vector<Reference>& out,
                            std::vector<std::string>& path) {
    auto [catalogue, identifier] = locate(name, context);
    if (catalogue == nullptr) return platform::failure("no catalogue for the permission " + std::string(name));
    std::string full = catalogue->name + ":" + std::string(identifier);
    if (std::ranges::find(path, full) != path.end())
      return platform::failure("permission groups form a cycle through " + full);

    for (const Permission& permission : catalogue->permissions) {
      if (permission.identifier != identifier) continue;
      bool seen = std::ranges::any_of(out, [&](const Reference& r) { return r.permission == &permission; });
      if (!seen) out.push_back({catalogue, &permission});
      return {};
    }
    for (const PermissionGroup& group : catalogue->groups) {
      if (group.identifier != identifier) continue;
      path.push_back(full);
      for (const std::string& member : group.members)
        if (auto expanded = expand(member, catalogue, out, path); !expanded) return expanded;
      path.pop_back();
      return {};
    }
    return platform::failure("unknown permission " + full);
  }

 private:
  // "<catalogue>:<identifier>" (the catalogue name may hold ":" itself, as
  // in "core:window:default"), or a bare identifier of the context catalogue
  // (the shell's own one at the top of a capability).
  std::pair<const Catalogue*, std::string_view> locate(std::string_view name, const Catalogue* context) const {
    std::size_t colon = name.rfind(':');
    if (colon == std::string_view::npos) {
      if (context != nullptr) return {context, name};
      for (const Catalogue& catalogue : catalogues_)
        if (catalogue.own) return {&catalogue, name};
      return {nullptr, name};
    }
    std::string_view catalogue_name = name.substr(0, colon);
    for (const Catalogue& catalogue : catalogues_)
      if (catalogue.name == catalogue_name) return {&catalogue, name.substr(colon + 1)};
    return {nullptr, name};
  }

  const std::vector<Catalogue>& catalogues_;
};

void add_entries(CommandEntries& map, const Catalogue& catalogue, const std::vector<std::string>& commands,
                 const Capability& capability, std::optional<std::size_t> scope) {
  for (const std::string& command : commands) {
    auto& entries = map[catalogue.command_key(command)];
    if (capability.local) entries.push_back({std::nullopt, capability.windows, capability.webviews, scope});
    for (const std::string& pattern : capability.remote)
      entries.push_back({pattern, capability.windows, capability.webviews, scope});
  }
}

}  // namespace

platform::Result<PermissionSet> resolve(const std::vector<Catalogue>& catalogues,
                                        const std::vector<Capability>& capabilities) {
  Resolver resolver(catalogues);
  if (auto checked = resolver.check_catalogues(); !checked) return std::unexpected(checked.error());

  PermissionSet set;
  for (const Capability& capability : capabilities) {
    if (capability.windows.empty() && capability.webviews.empty())
      return platform::failure(capability.identifier + " names no window and no web view");
    if (!capability.local && capability.remote.empty())
      return platform::failure(capability.identifier + " admits neither local nor remote pages");

    std::vector<Reference> granted;
    for (const std::string& name : capability.permissions) {
      std::vector<std::string> path;
      if (auto expanded = resolver.expand(name, nullptr, granted, path); !expanded)
        return platform::failure(capability.identifier + ": " + expanded.error());
    }

    for (const auto& [catalogue, permission] : granted) {
      bool has_commands = !permission->allow.empty() || !permission->deny.empty();
      std::optional<std::size_t> scope;
      if (permission->scope && has_commands) {
        scope = set.command_scopes.size();
        set.command_scopes.push_back(*permission->scope);
      } else if (permission->scope) {
        append_scope(set.global_scopes[catalogue->own ? "" : catalogue->name], *permission->scope);
      }
      add_entries(set.allowed, *catalogue, permission->allow, capability, scope);
      add_entries(set.denied, *catalogue, permission->deny, capability, scope);
    }
  }
  return set;
}

}  // namespace pelikent::permissions
