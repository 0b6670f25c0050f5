// core:event — listeners registered by pages (core-events.js) and events
// emitted to every listening window or to one.
#include "codecs/json_string_literal.hpp"
#include "core/plugins/platform_command.hpp"

namespace pelikent::plugins {

namespace {

platform::Result<std::string> event_argument(const json::Value& args, std::string_view command) {
  auto event = string_argument(args, "event", command);
  if (!event) return event;
  if (!valid_event_name(*event))
    return platform::failure("invalid event name " + codecs::json_string_literal(*event) +
                             ": use letters, digits, '-', '/', ':' and '_'");
  return event;
}

platform::Result<std::string> handler_argument(const json::Value& args, std::string_view command) {
  auto handler = string_argument(args, "handler", command);
  if (!handler) return handler;
  if (!valid_event_name(*handler)) return platform::failure("invalid handler id");
  return handler;
}

std::string payload_json(const json::Value& args) {
  const json::Value* payload = args.member("payload");
  return payload == nullptr ? std::string("null") : json::write(*payload);
}

}  // namespace

CommandResult event_listen(CommandContext& context, const json::Value& args) {
  auto event = event_argument(args, "listen");
  if (!event) return std::unexpected(event.error());
  auto handler = handler_argument(args, "listen");
  if (!handler) return std::unexpected(handler.error());
  context.events.listen(context.caller.window_label, *event, *handler);
  return json::Value{*handler};
}

CommandResult event_unlisten(CommandContext& context, const json::Value& args) {
  auto event = event_argument(args, "unlisten");
  if (!event) return std::unexpected(event.error());
  auto handler = handler_argument(args, "unlisten");
  if (!handler) return std::unexpected(handler.error());
  context.events.unlisten(context.caller.window_label, *event, *handler);
  return json::Value{nullptr};
}

CommandResult event_emit(CommandContext& context, const json::Value& args) {
  auto event = event_argument(args, "emit");
  if (!event) return std::unexpected(event.error());
  context.events.deliver(context.app, *event, payload_json(args));
  return json::Value{nullptr};
}

CommandResult event_emit_to(CommandContext& context, const json::Value& args) {
  auto target = string_argument(args, "target", "emit_to");
  if (!target) return std::unexpected(target.error());
  auto event = event_argument(args, "emit_to");
  if (!event) return std::unexpected(event.error());
  context.events.deliver(context.app, *event, payload_json(args), *target);
  return json::Value{nullptr};
}

}  // namespace pelikent::plugins
