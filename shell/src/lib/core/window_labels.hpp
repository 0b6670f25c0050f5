// The labels of the shell's windows, in one place: the core finds its
// windows by these, the permission data names them (shell/capabilities/),
// and the tests and page scripts see them as the windows' names.
#pragma once

#include <string_view>

namespace pelikent {

inline constexpr std::string_view main_window_label = "main";
inline constexpr std::string_view splash_window_label = "splash";
// Print windows are "print-0", "print-1", … in the order they open.
inline constexpr std::string_view print_window_prefix = "print-";

}  // namespace pelikent
