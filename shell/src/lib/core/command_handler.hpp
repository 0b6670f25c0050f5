// The one command handler the shell registers with the platform: the access
// check on the caller, then the platform's own page commands (opener,
// notifications, core) or the shell's own commands (commands/command_table.hpp).
#pragma once

#include "platform/platform.hpp"

namespace pelikent {

platform::CommandHandler make_command_handler();

// The access check again, run by the bridge before it reads the argument
// record, with each command's record limit.
platform::CallAdmitter make_call_admitter();

// The answer to a record over its limit (record_limits.hpp).
platform::OversizedCallHandler make_oversized_call_handler();

// The file commands take their records in parts as they come
// (commands/file_command_parts.hpp); the others whole.
platform::PartedCallHandler make_parted_call_handler();

}  // namespace pelikent
