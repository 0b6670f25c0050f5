#include "core/permissions/catalogue.hpp"

#include "core/codecs/json_value.hpp"

namespace pelikent::permissions {

namespace json = codecs::json;

namespace {

using json::Value;

platform::Result<std::vector<std::string>> strings(const Value& record, std::string_view key) {
  std::vector<std::string> out;
  const Value* list = record.member(key);
  if (list == nullptr) return out;
  const json::Array* array = list->as_array();
  if (array == nullptr) return platform::failure("\"" + std::string(key) + "\" is not a list");
  for (const Value& item : *array) {
    const std::string* text = item.as_string();
    if (text == nullptr)
      return platform::failure("\"" + std::string(key) + "\" holds something that is not a text");
    out.push_back(*text);
  }
  return out;
}

platform::Result<std::string> text(const Value& record, std::string_view key) {
  const Value* value = record.member(key);
  if (value == nullptr || value->as_string() == nullptr || value->as_string()->empty())
    return platform::failure("\"" + std::string(key) + "\" missing or not a text");
  return *value->as_string();
}

bool flag(const Value& record, std::string_view key) {
  const Value* value = record.member(key);
  return value != nullptr && value->as_bool() != nullptr && *value->as_bool();
}

platform::Result<Permission> read_permission(const Value& record) {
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
  if (const Value* scope = record.member("scope")) {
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
  auto document = json::parse(json_text);
  if (!document) return std::unexpected(document.error());
  Catalogue catalogue;
  auto name = text(*document, "catalogue");
  if (!name) return std::unexpected(name.error());
  catalogue.name = *name;
  catalogue.own = flag(*document, "own");
  auto commands = strings(*document, "commands");
  if (!commands) return std::unexpected(commands.error());
  catalogue.commands = *commands;

  if (const Value* list = document->member("permissions")) {
    const json::Array* array = list->as_array();
    if (array == nullptr) return platform::failure("\"permissions\" is not a list");
    for (const Value& record : *array) {
      auto permission = read_permission(record);
      if (!permission)
        return platform::failure(catalogue.name + ": " + permission.error());
      catalogue.permissions.push_back(std::move(*permission));
    }
  }
  if (const Value* groups = document->member("groups")) {
    const json::Object* object = groups->as_object();
    if (object == nullptr) return platform::failure("\"groups\" is not a record");
    for (const auto& [identifier, members] : *object) {
      auto list = strings(*groups, identifier);
      if (!list) return platform::failure(catalogue.name + ": " + list.error());
      catalogue.groups.push_back({identifier, *list});
    }
  }
  return catalogue;
}

platform::Result<Capability> read_capability(std::string_view json_text) {
  auto document = json::parse(json_text);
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
