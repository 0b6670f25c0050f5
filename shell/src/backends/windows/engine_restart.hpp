// When the engine's browser process ends, every web view is closed for good
// (BROWSER_PROCESS_EXITED): the application makes the environment again and
// a new view in each open window, on the page it showed. The windows
// themselves stay (place, size, shown or hidden, label), and so does the
// tray icon; the start windows and the setup hook do not run again, so no
// splash comes back. A browser process that keeps ending is not made again
// forever: past the limit (the one a page's reloads have,
// shared::CrashRecovery), or when the environment cannot be made again,
// the user reads why and the program ends with engine_lost_status.
#pragma once

#include <string>
#include <string_view>

#include "backends/windows/user_texts.hpp"

namespace pelikent::windows {

inline constexpr int engine_lost_status = 3;

// What the user reads, with the engine's reason when there is one.
inline std::string engine_lost_text(std::string_view reason = {}) {
  std::string text(user_texts::engine_lost);
  if (!reason.empty()) text += " (" + std::string(reason) + ")";
  return text;
}

}  // namespace pelikent::windows
