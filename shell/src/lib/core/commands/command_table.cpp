#include "core/commands/command_table.hpp"

namespace pelikent::commands {
namespace {

// The table sizes itself: adding a command is adding its line.
constexpr ShellCommandEntry table[] = {
    {"save_download", run_save_download},
    {"open_document", run_open_document},
    {"print_html", run_print_html},
    {"print_page", run_print_page},
};

}  // namespace

std::span<const ShellCommandEntry> shell_commands() { return table; }

ShellCommand find_shell_command(std::string_view name) {
  for (const auto& entry : table)
    if (entry.name == name) return entry.run;
  return nullptr;
}

std::optional<platform::Reply> dispatch_shell_command(platform::App& app, std::string_view name,
                                                      std::string& args_json) {
  const ShellCommand command = find_shell_command(name);
  if (command == nullptr) return std::nullopt;
  return command(app, args_json);
}

}  // namespace pelikent::commands
