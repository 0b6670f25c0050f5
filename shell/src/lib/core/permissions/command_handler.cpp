// The one command handler: access check, then the platform's own page
// commands, then the shell's four commands.
#include "core/command_handler.hpp"

#include <string>

#include "core/commands/dispatcher.hpp"

namespace pelikent {

namespace {

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) continue;
    out += c;
  }
  return out + "\"";
}

}  // namespace

platform::CommandHandler make_command_handler() {
  return [](platform::App& app, const platform::Caller&, std::string_view command,
            std::string_view args_json) -> std::optional<platform::Reply> {
    // IN PROGRESS: the access check is not wired in yet; every call passes.
    if (auto reply = commands::dispatch_shell_command(app, command, args_json)) return reply;
    return platform::Reply{false, json_string("unknown command " + std::string(command))};
  };
}

}  // namespace pelikent
