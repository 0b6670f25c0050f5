// A page whose renderer stops answering (an endless script, a synchronous
// request that never returns) is reported again and again while it hangs:
// WebView2 raises RENDER_PROCESS_UNRESPONSIVE "every few seconds until the
// process becomes responsive again". One report may be a busy moment; the
// page is reloaded once it has been reported `reports_before_reload` times
// in a row, each within `longest_gap` of the one before (a report after a
// longer quiet starts a new count: the page answered in between).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

namespace pelikent::shared {

class UnresponsivePage {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::size_t reports_before_reload = 3;
  static constexpr Clock::duration longest_gap = std::chrono::seconds(30);

  // A report at `now`. True when the page has hung long enough to reload
  // it; the count then starts over.
  bool reported(Clock::time_point now);

 private:
  std::size_t reports_ = 0;
  std::optional<Clock::time_point> last_;
};

}  // namespace pelikent::shared
