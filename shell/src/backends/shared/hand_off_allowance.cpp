#include "backends/shared/hand_off_allowance.hpp"

namespace pelikent::shared {

void HandOffAllowance::user_gesture() {
  if (gestures_ < most_gestures) ++gestures_;
}

void HandOffAllowance::document_committed(bool renews) {
  // Clicks on the page before are no gestures of this one's.
  gestures_ = 0;
  if (renews) gestureless_used_ = false;
}

bool HandOffAllowance::may_hand_off(bool begun_by_top_document, bool engine_saw_gesture) const {
  return by_gesture(begun_by_top_document, engine_saw_gesture) || (begun_by_top_document && !gestureless_used_);
}

void HandOffAllowance::handed_off(bool begun_by_top_document, bool engine_saw_gesture) {
  if (by_gesture(begun_by_top_document, engine_saw_gesture))
    --gestures_;
  else if (begun_by_top_document)
    gestureless_used_ = true;
}

}  // namespace pelikent::shared
