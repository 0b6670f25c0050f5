// How often one window's page may hand a refused address to the system's
// default handler (a browser, a mail program).
//
//   - With a gesture: once per press of a mouse button or a key in the web
//     view (user_gesture()), for a navigation that the engine marks as the
//     user's; the window's own top-level document, where the backend can
//     show that it began the navigation, needs no mark of the engine's.
//   - Without one: once per document, and only for a navigation that the
//     top-level document itself began, as the backend can show (a panel
//     page that sends itself out after a fetch). A frame never gets it, nor
//     a navigation whose beginner the backend cannot tell: a framed site
//     that sets top.location may be let do so by the engine without any
//     activation.
//   - A document renews that one hand-off only when the navigation that
//     brought it was the shell's own (the start page, a reload from the
//     tray) or the user's; a document that a script brought without a
//     gesture keeps what the one before had used. A page that sends the
//     window out and back again launches nothing more than once.
//
// So a framed site's script that submits forms or sets top.location in a
// loop launches nothing without the user. UI thread only.
//
// How a backend uses it: call user_gesture() for each press in its web view;
// ask may_hand_off() before telling the navigation hook whether a refusal
// may be handed out, and handed_off() once the hook has refused it;
// document_committed() at each new top-level document.
#pragma once

namespace pelikent::shared {

class HandOffAllowance {
 public:
  // A button or key went down in the web view.
  void user_gesture();
  // A new top-level document of the window committed. `renews`: the
  // navigation that brought it was the shell's own or carried a gesture of
  // the user's; false when a script alone (or anything the backend cannot
  // tell) brought it.
  void document_committed(bool renews);

  // Whether a navigation that the hook may refuse may be handed out.
  // `begun_by_top_document`: the backend can show that the window's
  // top-level document itself began it (not a frame that navigates the top,
  // nor a frame's own navigation); false whenever it cannot.
  // `engine_saw_gesture`: the engine's own mark that the user started it.
  bool may_hand_off(bool begun_by_top_document, bool engine_saw_gesture) const;
  // The hook refused a navigation it was allowed to hand out: what allowed
  // it is used up.
  void handed_off(bool begun_by_top_document, bool engine_saw_gesture);

  // Whether a gesture is there to be used (a download the user started).
  bool has_gesture() const { return gestures_ > 0; }
  void use_gesture() {
    if (gestures_ > 0) --gestures_;
  }

 private:
  bool by_gesture(bool begun_by_top_document, bool engine_saw_gesture) const {
    return gestures_ > 0 && (begun_by_top_document || engine_saw_gesture);
  }

  // Gestures that launched nothing yet, a few at most: clicks that were
  // never meant to leave the page must not pile up for a script to spend.
  static constexpr unsigned most_gestures = 2;
  unsigned gestures_ = 0;
  // The document's one hand-off without a gesture is spent; it stays spent
  // over documents that did not renew it.
  bool gestureless_used_ = false;
};

}  // namespace pelikent::shared
