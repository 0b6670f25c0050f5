// notification — the desktop notifications behind the page's standard
// Notification interface (notification.js).
#include "core/plugins/platform_command.hpp"

namespace pelikent::plugins {

// The access check has already let this page call the notification
// commands, and that grant is the permission: there is nothing more to ask.
CommandResult notification_is_permission_granted(CommandContext&, const json::Value&) { return json::Value{true}; }

CommandResult notification_request_permission(CommandContext&, const json::Value&) {
  return json::Value{std::string("granted")};
}

CommandResult notification_notify(CommandContext& context, const json::Value& args) {
  auto title = string_argument(args, "title", "notify");
  if (!title) return std::unexpected(title.error());
  auto body = optional_string_argument(args, "body", "notify");
  if (!body) return std::unexpected(body.error());
  if (auto shown = context.app.notify(*title, body->value_or(""), platform::Notice::information); !shown)
    return std::unexpected(shown.error());
  return json::Value{nullptr};
}

}  // namespace pelikent::plugins
