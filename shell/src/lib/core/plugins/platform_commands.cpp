#include <utility>

#include "codecs/json_string_literal.hpp"
#include "core/plugins/platform_command.hpp"

namespace pelikent::plugins {

namespace {

// Every key here has its allow and deny permission in shell/permissions, and
// every command named there is here: the catalogues list nothing that does
// not work. The table sizes itself: adding a command is adding its line.
constexpr std::pair<std::string_view, PlatformCommand> commands[] = {
    {"core:app|name", app_name},
    {"core:app|version", app_version},
    {"core:app|identifier", app_identifier},
    {"core:event|listen", event_listen},
    {"core:event|unlisten", event_unlisten},
    {"core:event|emit", event_emit},
    {"core:event|emit_to", event_emit_to},
    {"core:window|labels", window_labels},
    {"core:window|inner_size", window_inner_size},
    {"core:window|outer_size", window_outer_size},
    {"core:window|outer_position", window_outer_position},
    {"core:window|is_visible", window_is_visible},
    {"core:window|is_focused", window_is_focused},
    {"core:window|is_minimized", window_is_minimized},
    {"core:window|is_maximized", window_is_maximized},
    {"core:window|is_decorated", window_is_decorated},
    {"core:window|is_resizable", window_is_resizable},
    {"core:window|title", window_title},
    {"core:window|scale_factor", window_scale_factor},
    {"core:webview|list", webview_list},
    {"core:webview|size", webview_size},
    {"notification|is_permission_granted", notification_is_permission_granted},
    {"notification|request_permission", notification_request_permission},
    {"notification|notify", notification_notify},
    {"opener|open_url", opener_open_url},
};

platform::Reply failure_reply(std::string_view text) {
  return platform::Reply{false, codecs::json_string_literal(text)};
}

}  // namespace

PlatformCommand find_platform_command(std::string_view key) {
  for (const auto& [name, command] : commands)
    if (name == key) return command;
  return nullptr;
}

std::optional<platform::Reply> run_platform_command(CommandContext& context, std::string_view key,
                                                    std::string_view args_json) {
  PlatformCommand command = find_platform_command(key);
  if (command == nullptr) return std::nullopt;

  json::Value args{json::Object{}};
  if (args_json.find_first_not_of(" \t\r\n") != std::string_view::npos) {
    auto parsed = json::parse(args_json);
    if (!parsed) return failure_reply("invalid arguments of " + std::string(key) + ": " + parsed.error());
    if (!parsed->is_null()) args = std::move(*parsed);
  }
  if (args.as_object() == nullptr)
    return failure_reply("the arguments of " + std::string(key) + " must be a JSON object");

  CommandResult result = command(context, args);
  if (!result) return failure_reply(result.error());
  return platform::Reply{true, json::write(*result)};
}

platform::Result<std::string> string_argument(const json::Value& args, std::string_view key, std::string_view command) {
  const json::Value* value = args.member(key);
  if (value == nullptr)
    return platform::failure("command " + std::string(command) + " missing required key " + std::string(key));
  if (value->as_string() == nullptr)
    return platform::failure("invalid args `" + std::string(key) + "` for command " + std::string(command) +
                             ": expected a string");
  return *value->as_string();
}

platform::Result<std::optional<std::string>> optional_string_argument(const json::Value& args, std::string_view key,
                                                                      std::string_view command) {
  const json::Value* value = args.member(key);
  if (value == nullptr || value->is_null()) return std::optional<std::string>();
  auto text = string_argument(args, key, command);
  if (!text) return std::unexpected(text.error());
  return std::optional<std::string>(std::move(*text));
}

}  // namespace pelikent::plugins
