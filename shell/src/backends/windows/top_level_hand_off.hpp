// Whether a refused top-level navigation of one view may be handed to the
// system's default handler (a browser, a mail program), with the allowance
// both backends share (backends/shared/hand_off_allowance.hpp).
//
// The host sees no input of the web view's own (its window belongs to the
// engine), so the gesture is the engine's mark on the navigation itself:
// NavigationStarting's IsUserInitiated, "initiated through a user gesture as
// opposed to programmatic navigation by page script". It allows the hand-off
// of that navigation alone. A navigation the page's script starts by itself
// gets the window's one hand-off per document; a second one in the same
// document only cancels. Frames never reach the hook on WebView2
// (FrameNavigationStarting is not judged), so nothing of a frame is handed out.
// UI thread only.
#pragma once

#include <string_view>

#include "backends/shared/hand_off_allowance.hpp"
#include "platform/platform.hpp"

namespace pelikent::windows {

class TopLevelHandOff {
 public:
  // Asks `hook` about a top-level navigation; true: it goes ahead.
  bool judge(const platform::NavigationHook& hook, std::string_view address, bool user_initiated);
  // A new top-level document (ContentLoading): its own allowance.
  void document_committed() { allowance_.document_committed(); }

 private:
  shared::HandOffAllowance allowance_;
};

}  // namespace pelikent::windows
