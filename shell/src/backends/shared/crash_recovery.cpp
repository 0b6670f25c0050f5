#include "backends/shared/crash_recovery.hpp"

namespace pelikent::shared {

bool CrashRecovery::reload_allowed(Clock::time_point now) {
  while (!reloads_.empty() && now - reloads_.front() >= reload_window) reloads_.pop_front();
  if (reloads_.size() >= most_reloads) return false;
  reloads_.push_back(now);
  return true;
}

}  // namespace pelikent::shared
