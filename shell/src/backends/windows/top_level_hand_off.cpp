#include "top_level_hand_off.hpp"

namespace pelikent::windows {

bool TopLevelHandOff::judge(const platform::NavigationHook& hook, std::string_view address, bool user_initiated) {
  if (user_initiated) allowance_.user_gesture();
  const bool may_hand_off = allowance_.may_hand_off(true, user_initiated);
  const bool allowed = hook(platform::Navigation(address, may_hand_off));
  if (!allowed && may_hand_off)
    allowance_.handed_off(true, user_initiated);
  else if (user_initiated)
    allowance_.use_gesture();  // the mark was this navigation's alone: none kept for a script
  return allowed;
}

}  // namespace pelikent::windows
