// The platform's own page commands (core app/event/window/webview queries,
// notifications, the opener), called by "<catalogue>|<command>".
#pragma once

#include <optional>
#include <string_view>

#include "codecs/json_value.hpp"
#include "core/permissions/permission_set.hpp"
#include "core/plugins/event_hub.hpp"
#include "platform/platform.hpp"

namespace pelikent::plugins {

namespace json = codecs::json;

// What one call may use. `scope` holds the scope values the access check
// found for the call.
struct CommandContext {
  platform::App& app;
  const platform::Caller& caller;
  const permissions::ScopeValues& scope;
  EventHub& events;
};

// A command's success value, or its failure text.
using CommandResult = platform::Result<json::Value>;
using PlatformCommand = CommandResult (*)(CommandContext&, const json::Value& args);

// The command of that key, if the platform has one.
PlatformCommand find_platform_command(std::string_view key);

// Runs the command with the page's argument record (JSON text; empty means
// no record). The platform commands only read it, into a json::Value. Nothing when no platform command has that key.
std::optional<platform::Reply> run_platform_command(CommandContext& context, std::string_view key,
                                                    std::string_view args_json);

// Argument helpers shared by the command files.
platform::Result<std::string> string_argument(const json::Value& args, std::string_view key, std::string_view command);
platform::Result<std::optional<std::string>> optional_string_argument(const json::Value& args, std::string_view key,
                                                                      std::string_view command);

// The commands, one file per catalogue.
CommandResult app_name(CommandContext&, const json::Value&);
CommandResult app_version(CommandContext&, const json::Value&);
CommandResult app_identifier(CommandContext&, const json::Value&);

CommandResult event_listen(CommandContext&, const json::Value&);
CommandResult event_unlisten(CommandContext&, const json::Value&);
CommandResult event_emit(CommandContext&, const json::Value&);
CommandResult event_emit_to(CommandContext&, const json::Value&);

CommandResult window_labels(CommandContext&, const json::Value&);
CommandResult window_inner_size(CommandContext&, const json::Value&);
CommandResult window_outer_size(CommandContext&, const json::Value&);
CommandResult window_outer_position(CommandContext&, const json::Value&);
CommandResult window_is_visible(CommandContext&, const json::Value&);
CommandResult window_is_focused(CommandContext&, const json::Value&);
CommandResult window_is_minimized(CommandContext&, const json::Value&);
CommandResult window_is_maximized(CommandContext&, const json::Value&);
CommandResult window_is_decorated(CommandContext&, const json::Value&);
CommandResult window_is_resizable(CommandContext&, const json::Value&);
CommandResult window_title(CommandContext&, const json::Value&);
CommandResult window_scale_factor(CommandContext&, const json::Value&);

CommandResult webview_list(CommandContext&, const json::Value&);
CommandResult webview_size(CommandContext&, const json::Value&);

CommandResult notification_is_permission_granted(CommandContext&, const json::Value&);
CommandResult notification_request_permission(CommandContext&, const json::Value&);
CommandResult notification_notify(CommandContext&, const json::Value&);

CommandResult opener_open_url(CommandContext&, const json::Value&);

}  // namespace pelikent::plugins
