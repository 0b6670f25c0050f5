// How often one window's page may hand a refused address to the system's
// default handler (a browser, a mail program): once per user gesture, a
// press of a mouse button or a key in its web view; and the window's own
// top-level navigation once more per document without one (a panel page
// that sends itself out after a fetch). A framed site's script that submits
// forms in a loop, or a page that keeps setting its location, launches
// nothing beyond that. UI thread only.
#pragma once

namespace pelikent::shared {

class HandOffAllowance {
 public:
  // A button or key went down in the web view.
  void user_gesture();
  // A new top-level document of the window committed.
  void document_committed();

  // Whether a navigation that the hook may refuse may be handed out.
  // `top_level`: the window's own top-level navigation, not one that a frame
  // may have started; a frame's needs the engine's own mark that the user
  // started it (`engine_saw_gesture`) as well as a gesture not used yet.
  bool may_hand_off(bool top_level, bool engine_saw_gesture) const;
  // The hook refused a navigation it was allowed to hand out: what allowed
  // it is used up.
  void handed_off(bool top_level, bool engine_saw_gesture);

  // Whether a gesture is there to be used (a download the user started).
  bool has_gesture() const { return gestures_ > 0; }
  void use_gesture() {
    if (gestures_ > 0) --gestures_;
  }

 private:
  // Gestures that launched nothing yet, a few at most: clicks that were
  // never meant to leave the page must not pile up for a script to spend.
  static constexpr unsigned most_gestures = 2;
  unsigned gestures_ = 0;
  bool gestureless_used_ = false;
};

}  // namespace pelikent::shared
