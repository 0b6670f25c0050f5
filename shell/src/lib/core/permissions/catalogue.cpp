#include "core/permissions/catalogue.hpp"

#include <nlohmann/json.hpp>

namespace pelikent::permissions {
namespace {

// Member order is kept: catalogues list permissions and groups in order.
using Json = nlohmann::ordered_json;

// The document, or the parser's reason. The library's exception stays in
// here: a broken file is a failure value like any other.
platform::Result<Json> parse_document(std::string_view json_text) {
  try {
    return Json::parse(json_text);
  } catch (const Json::parse_error& error) {
    return platform::failure(error.what());
  }
}

const Json* member(const Json& record, std::string_view key) {
  if (!record.is_object()) return nullptr;
  const auto found = record.find(key);
  return found == record.end() ? nullptr : &*found;
}

platform::Result<std::vector<std::string>> strings(const Json& record, std::string_view key) {
  std::vector<std::string> out;
  const Json* list = member(record, key);
  if (list == nullptr) return out;
  if (!list->is_array()) return platform::failure("\"" + std::string(key) + "\" is not a list");
  for (const Json& item : *list) {
    if (!item.is_string()) return platform::failure("\"" + std::string(key) + "\" holds something that is not a text");
    out.push_back(item.get_ref<const std::string&>());
  }
  return out;
}

platform::Result<std::string> text(const Json& record, std::string_view key) {
  const Json* value = member(record, key);
  if (value == nullptr || !value->is_string() || value->get_ref<const std::string&>().empty())
    return platform::failure("\"" + std::string(key) + "\" missing or not a text");
  return value->get<std::string>();
}

bool flag(const Json& record, std::string_view key) {
  const Json* value = member(record, key);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

platform::Result<Permission> read_permission(const Json& record) {
  Permission permission;
  auto identifier = text(record, "identifier");
  if (!identifier) return std::unexpected(identifier.error());
  permission.identifier = *identifier;
  auto allow = strings(record, "allow");
  auto deny = strings(record, "deny");
  if (!allow) return std::unexpected(allow.error());
  if (!deny) return std::unexpected(deny.error());
  permission.allow = *allow;
  permission.deny = *deny;
  if (const Json* scope = member(record, "scope")) {
    auto scope_allow = strings(*scope, "allow");
    auto scope_deny = strings(*scope, "deny");
    if (!scope_allow) return std::unexpected(scope_allow.error());
    if (!scope_deny) return std::unexpected(scope_deny.error());
    permission.scope = ScopeValues{*scope_allow, *scope_deny};
  }
  return permission;
}

}  // namespace

std::string Catalogue::command_key(std::string_view command) const {
  return own ? std::string(command) : name + "|" + std::string(command);
}

platform::Result<Catalogue> read_catalogue(std::string_view json_text) {
  auto document = parse_document(json_text);
  if (!document) return std::unexpected(document.error());
  Catalogue catalogue;
  auto name = text(*document, "catalogue");
  if (!name) return std::unexpected(name.error());
  catalogue.name = *name;
  catalogue.own = flag(*document, "own");
  auto commands = strings(*document, "commands");
  if (!commands) return std::unexpected(commands.error());
  catalogue.commands = *commands;

  if (const Json* list = member(*document, "permissions")) {
    if (!list->is_array()) return platform::failure("\"permissions\" is not a list");
    for (const Json& record : *list) {
      auto permission = read_permission(record);
      if (!permission) return platform::failure(catalogue.name + ": " + permission.error());
      catalogue.permissions.push_back(std::move(*permission));
    }
  }
  if (const Json* groups = member(*document, "groups")) {
    if (!groups->is_object()) return platform::failure("\"groups\" is not a record");
    for (const auto& [identifier, members] : groups->items()) {
      auto list = strings(*groups, identifier);
      if (!list) return platform::failure(catalogue.name + ": " + list.error());
      catalogue.groups.push_back({identifier, *list});
    }
  }
  return catalogue;
}

platform::Result<Capability> read_capability(std::string_view json_text) {
  auto document = parse_document(json_text);
  if (!document) return std::unexpected(document.error());
  Capability capability;
  auto identifier = text(*document, "identifier");
  if (!identifier) return std::unexpected(identifier.error());
  capability.identifier = *identifier;
  capability.local = flag(*document, "local");
  auto windows = strings(*document, "windows");
  auto webviews = strings(*document, "webviews");
  auto remote = strings(*document, "remote");
  auto permissions = strings(*document, "permissions");
  for (auto* list : {&windows, &webviews, &remote, &permissions})
    if (!*list) return platform::failure(capability.identifier + ": " + list->error());
  capability.windows = *windows;
  capability.webviews = *webviews;
  capability.remote = *remote;
  capability.permissions = *permissions;
  return capability;
}

}  // namespace pelikent::permissions
