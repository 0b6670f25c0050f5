// When a window's web process ends on its own (a crash, or the memory
// limit), the engine leaves the view blank. The window loads its page again
// instead: the last address that committed, or the window's start address
// when nothing did. A page that takes its web process down every time it
// loads must not spin: reloads are counted in a sliding window of time, and
// past the limit the view stays as the engine left it.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace pelikent::shared {

class CrashRecovery {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::size_t most_reloads = 3;
  static constexpr Clock::duration reload_window = std::chrono::seconds(30);

  // Whether a reload may start now; counts it when it may.
  bool reload_allowed(Clock::time_point now);
  // Whether one would be allowed now, without counting it.
  bool would_allow(Clock::time_point now) const;

 private:
  std::deque<Clock::time_point> reloads_;  // within the last reload_window
};

}  // namespace pelikent::shared
