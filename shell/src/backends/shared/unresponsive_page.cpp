#include "backends/shared/unresponsive_page.hpp"

namespace pelikent::shared {

bool UnresponsivePage::reported(Clock::time_point now) {
  if (last_ && now - *last_ > longest_gap) reports_ = 0;
  last_ = now;
  if (++reports_ < reports_before_reload) return false;
  reports_ = 0;
  last_.reset();
  return true;
}

}  // namespace pelikent::shared
