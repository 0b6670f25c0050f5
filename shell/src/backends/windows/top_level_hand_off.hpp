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
// document only cancels, and so does one in a document that the page's
// script brought by itself (it does not renew the hand-off). Every
// NavigationStarting is taken as the top document's own: its args do not
// say whether a frame set top.location, but the engine lets a frame of
// another origin navigate the top only after the user's activation, which
// then comes marked as the user's. Frames never reach the hook on WebView2
// (FrameNavigationStarting is not judged), so nothing of a frame is handed out.
//
// An address of a scheme that another program registered goes to that
// program through the engine itself (LaunchingExternalUriScheme, raised
// for the top document and for frames alike; not cancelled, the engine asks
// the user and starts it). That too is a hand-off: allowed only for the top
// document's own navigation to the address that went ahead just before,
// on the same terms as a refused navigation's; never for a frame's.
// UI thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "backends/shared/hand_off_allowance.hpp"
#include "platform/platform.hpp"

namespace pelikent::windows {

class TopLevelHandOff {
 public:
  // Asks `hook` about a top-level navigation (none: every one goes ahead);
  // true: it goes ahead.
  bool judge(const platform::NavigationHook* hook, std::string_view address, bool user_initiated);
  // The engine is about to start another program for `address`: whether it
  // may (the top document's own navigation to it, within the allowance).
  bool may_launch(std::string_view address);
  // A new top-level document (ContentLoading): its own allowance when the
  // navigation that brought it was the user's or the shell's own (the
  // engine's IsUserInitiated, which counts Navigate and Reload as the
  // user's); one that the page's script made by itself renews nothing.
  void document_committed();
  // The current top-level navigation has ended.
  void navigation_ended() { going_.reset(); }

 private:
  struct Going {
    std::string address;
    bool user_initiated = false;
    bool may_hand_off = false;
  };
  shared::HandOffAllowance allowance_;
  // The top-level navigation that went ahead last, until it ends.
  std::optional<Going> going_;
};

}  // namespace pelikent::windows
