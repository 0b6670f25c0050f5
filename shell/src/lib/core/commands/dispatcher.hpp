// The shell's four native commands, by exact name.
#pragma once

#include <optional>
#include <string_view>

#include "platform/platform.hpp"

namespace pelikent::commands {

// Runs save_download, open_document, print_html or print_page with the
// page's JSON argument record and returns the reply; nothing for any other
// name (the bridge answers those as unknown commands).
std::optional<platform::Reply> dispatch_shell_command(platform::App& app, std::string_view name,
                                                      std::string_view args_json);

}  // namespace pelikent::commands
