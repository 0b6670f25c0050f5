#include "backends/shared/hand_off_allowance.hpp"

namespace pelikent::shared {

void HandOffAllowance::user_gesture() {
  if (gestures_ < most_gestures) ++gestures_;
}

void HandOffAllowance::document_committed() {
  // Clicks on the page before are no gestures of this one's.
  gestures_ = 0;
  gestureless_used_ = false;
}

bool HandOffAllowance::may_hand_off(bool top_level, bool engine_saw_gesture) const {
  if (top_level) return gestures_ > 0 || !gestureless_used_;
  return engine_saw_gesture && gestures_ > 0;
}

void HandOffAllowance::handed_off(bool top_level, bool engine_saw_gesture) {
  if (!may_hand_off(top_level, engine_saw_gesture)) return;
  if (gestures_ > 0)
    --gestures_;
  else
    gestureless_used_ = true;
}

}  // namespace pelikent::shared
