// How often a window's page may hand a refused address to the system: once
// per gesture of the user's, a frame's (or one whose beginner is unknown)
// only with the engine's gesture mark as well, and the window's own
// top-level navigation once more per document, which only a document that
// the shell or the user brought gives again.
#include "backends/shared/hand_off_allowance.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelikent::shared {
namespace {

// One step: a gesture, a new document (the shell's or the user's, or one
// that a script brought alone), or a refused navigation (top level or a
// frame's, with or without the engine's mark) and whether it may be handed
// out.
struct Step {
  enum Kind { gesture, document, scripted_document, refused } kind;
  bool top_level = false;
  bool engine_saw_gesture = false;
  bool handed_out = false;
};

void run(const std::string& name, const std::vector<Step>& steps) {
  HandOffAllowance allowance;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    if (step.kind == Step::gesture) {
      allowance.user_gesture();
    } else if (step.kind == Step::document || step.kind == Step::scripted_document) {
      allowance.document_committed(step.kind == Step::document);
    } else {
      const bool may = allowance.may_hand_off(step.top_level, step.engine_saw_gesture);
      EXPECT_EQ(may, step.handed_out) << name << ", step " << i;
      if (may) allowance.handed_off(step.top_level, step.engine_saw_gesture);
    }
  }
}

constexpr Step gesture{Step::gesture};
constexpr Step document{Step::document};
constexpr Step scripted_document{Step::scripted_document};
constexpr Step frame_without_mark(bool out) { return {Step::refused, false, false, out}; }
constexpr Step frame_with_mark(bool out) { return {Step::refused, false, true, out}; }
constexpr Step top_level(bool out) { return {Step::refused, true, false, out}; }

TEST(HandOffAllowance, OncePerGestureAndAFramesOnlyWithTheEnginesMark) {
  run("a frame's flood without a gesture",
      {frame_without_mark(false), frame_with_mark(false), frame_without_mark(false), frame_with_mark(false)});
  run("a frame's submit after a click", {gesture, frame_with_mark(true), frame_with_mark(false)});
  run("a click the frame's timer cannot spend", {gesture, frame_without_mark(false), frame_with_mark(true)});
  run("the window's own navigation once without a gesture",
      {top_level(true), top_level(false), top_level(false), gesture, top_level(true), top_level(false)});
  run("two clicks, two hand-offs, and the document's own one",
      {gesture, gesture, top_level(true), top_level(true), top_level(true), top_level(false)});
  run("gestures do not pile up",
      {gesture, gesture, gesture, gesture, top_level(true), top_level(true), top_level(true), top_level(false)});
  run("a new document starts afresh, without the clicks of the one before",
      {top_level(true), gesture, document, frame_with_mark(false), top_level(true), top_level(false)});
  // A framed site that sends the window to a refused address and back to the
  // panel, over and over: the documents it brings give nothing back.
  run("a document a script brought does not renew the hand-off",
      {top_level(true), scripted_document, top_level(false), scripted_document, top_level(false),
       frame_without_mark(false), scripted_document, top_level(false)});
  run("a document the user brought does",
      {top_level(true), scripted_document, top_level(false), document, top_level(true), top_level(false)});
  run("a script's document still lets the user's clicks out",
      {top_level(true), scripted_document, gesture, frame_with_mark(true), gesture, top_level(true), top_level(false)});
}

TEST(HandOffAllowance, ADownloadTheUserStartedSpendsItsGesture) {
  HandOffAllowance allowance;
  EXPECT_FALSE(allowance.has_gesture());
  allowance.user_gesture();
  EXPECT_TRUE(allowance.has_gesture());
  allowance.use_gesture();
  EXPECT_FALSE(allowance.has_gesture());
  EXPECT_FALSE(allowance.may_hand_off(false, true));
}

}  // namespace
}  // namespace pelikent::shared
