#include "core/permissions/access_check.hpp"

#include <algorithm>

#include "core/permissions/patterns.hpp"

namespace pelikent::permissions {

namespace {

bool context_fits(const AclEntry& entry, const platform::Caller& caller, const std::string& address) {
  // A remote page never passes for a local one, nor the other way round.
  if (!entry.remote) return caller.local;
  return !caller.local && address_matches(*entry.remote, address);
}

bool label_fits(const AclEntry& entry, const platform::Caller& caller) {
  auto any = [](const std::vector<std::string>& patterns, const std::string& label) {
    return std::ranges::any_of(patterns, [&](const auto& p) { return label_matches(p, label); });
  };
  return any(entry.windows, caller.window_label) || any(entry.webviews, caller.webview_label);
}

std::string_view catalogue_prefix(std::string_view command) {
  std::size_t bar = command.find('|');
  return bar == std::string_view::npos ? std::string_view() : command.substr(0, bar);
}

}  // namespace

std::string refusal_text(std::string_view command) { return "Command " + std::string(command) + " not allowed by ACL"; }

std::string caller_address(const platform::Caller& caller) {
  const std::string& origin = caller.origin;
  std::size_t separator = origin.find("://");
  bool has_path = separator != std::string::npos && origin.find('/', separator + 3) != std::string::npos;
  return has_path ? origin : origin + "/";
}

platform::Result<Grant> check_access(const PermissionSet& set, std::string_view command,
                                     const platform::Caller& caller) {
  // A denial wins over every grant, whoever calls.
  if (auto denied = set.denied.find(command); denied != set.denied.end() && !denied->second.empty())
    return platform::failure(refusal_text(command));

  auto allowed = set.allowed.find(command);
  if (allowed == set.allowed.end()) return platform::failure(refusal_text(command));

  const std::string address = caller_address(caller);
  Grant grant;
  for (const AclEntry& entry : allowed->second) {
    if (!context_fits(entry, caller, address) || !label_fits(entry, caller)) continue;
    grant.entries.push_back(&entry);
    if (entry.scope && *entry.scope < set.command_scopes.size())
      append_scope(grant.scope, set.command_scopes[*entry.scope]);
  }
  if (grant.entries.empty()) return platform::failure(refusal_text(command));

  if (auto global = set.global_scopes.find(catalogue_prefix(command)); global != set.global_scopes.end())
    append_scope(grant.scope, global->second);
  return grant;
}

}  // namespace pelikent::permissions
