#include "backends/shared/crash_recovery.hpp"

namespace pelikent::shared {

bool CrashRecovery::reload_allowed(Clock::time_point now) {
  while (!reloads_.empty() && now - reloads_.front() >= reload_window) reloads_.pop_front();
  if (reloads_.size() >= most_reloads) return false;
  reloads_.push_back(now);
  return true;
}

bool CrashRecovery::would_allow(Clock::time_point now) const {
  std::size_t recent = 0;
  for (const Clock::time_point at : reloads_)
    if (now - at < reload_window) ++recent;
  return recent < most_reloads;
}

}  // namespace pelikent::shared
