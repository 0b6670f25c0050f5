#include "top_level_hand_off.hpp"

#include <utility>

namespace pelikent::windows {

bool TopLevelHandOff::judge(const platform::NavigationHook* hook, std::string_view address, bool user_initiated) {
  if (user_initiated) allowance_.user_gesture();
  const bool may_hand_off = allowance_.may_hand_off(true, user_initiated);
  const bool allowed = hook == nullptr || !*hook || (*hook)(platform::Navigation(address, may_hand_off));
  if (allowed)
    going_ = Going{.address = std::string(address), .user_initiated = user_initiated, .may_hand_off = may_hand_off};
  if (!allowed && may_hand_off)
    allowance_.handed_off(true, user_initiated);
  else if (user_initiated)
    allowance_.use_gesture();  // the mark was this navigation's alone: none kept for a script
  return allowed;
}

bool TopLevelHandOff::may_launch(std::string_view address) {
  if (!going_ || going_->address != address) return false;  // a frame's, or no navigation of the top's
  const Going going = *std::exchange(going_, std::nullopt);
  if (!going.may_hand_off) return false;
  // The navigation's own gesture was taken with it; a launch without one
  // spends the document's one hand-off.
  if (!going.user_initiated) {
    if (!allowance_.may_hand_off(true, false)) return false;
    allowance_.handed_off(true, false);
  }
  return true;
}

void TopLevelHandOff::document_committed() {
  allowance_.document_committed(going_ && going_->user_initiated);
  going_.reset();
}

}  // namespace pelikent::windows
