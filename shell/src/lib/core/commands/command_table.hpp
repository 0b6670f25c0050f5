// The shell's own commands, by exact name: one table of name → runner, as
// the platform's commands have (plugins/platform_commands.cpp). Each runner
// lives in its command's file; shell/permissions/shell.json names the same
// commands, and the page scripts call them.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "platform/platform.hpp"

namespace pelikent::commands {

// Runs one command with the page's JSON argument record, which is the
// command's to use up (platform::CommandHandler).
using ShellCommand = platform::Reply (*)(platform::App& app, std::string& args_json);

struct ShellCommandEntry {
  std::string_view name;
  ShellCommand run;
};

// Every command of the shell, in the table's order.
std::span<const ShellCommandEntry> shell_commands();

// The command of that exact name, or nullptr.
ShellCommand find_shell_command(std::string_view name);

// Runs the command of that name and returns its reply; nothing for any
// other name (the bridge answers those as unknown commands).
std::optional<platform::Reply> dispatch_shell_command(platform::App& app, std::string_view name,
                                                      std::string& args_json);

// The runners, one per command file.
platform::Reply run_save_download(platform::App& app, std::string& args_json);  // downloads.cpp
platform::Reply run_open_document(platform::App& app, std::string& args_json);  // documents.cpp
platform::Reply run_print_html(platform::App& app, std::string& args_json);     // printing.cpp
platform::Reply run_print_page(platform::App& app, std::string& args_json);     // printing.cpp

}  // namespace pelikent::commands
