// The one command handler the shell registers with the platform: the access
// check on the caller, then the platform's own page commands (opener,
// notifications, core) or the shell's own commands (commands/command_table.hpp).
#pragma once

#include "platform/platform.hpp"

namespace pelikent {

platform::CommandHandler make_command_handler();

}  // namespace pelikent
