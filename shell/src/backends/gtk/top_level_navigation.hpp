// The navigation hook of one web view, applied to its top-level document
// only, before anything of a navigation is requested.
//
// Where each kind of navigation is decided:
//   - A top-level request and each redirect hop of it: in the web process,
//     just before it is sent (web_process/navigation_extension.cpp), which
//     asks allows_request() here through the navigation judge and waits for
//     the answer. A refused request is turned into one that fails in the web
//     process; its load-failed is recognised here, and the page on screen
//     stays.
//   - An address the engine never requests (mailto:, tel:, other programs'
//     schemes): its load fails with "cannot show" before any request;
//     refuse_failure() asks the hook then.
//   - A form submission (FORM_SUBMITTED, FORM_RESUBMITTED): at the
//     navigation action, whatever the frame, because the UI process cannot
//     tell a frame's action from the top level's and a form's body must
//     never leave for a refused host. An allowed top-level submission is
//     asked about again at its request.
// Frames' navigations and subresources are never put to the hook: they
// load in place.
//
// Who began a top-level navigation cannot be told here: a frame that sets
// top.location (which the engine lets a framed site do without any
// activation when the address is of the panel's site) makes the same
// navigation action and the same top-level request as the page's own
// script, and neither process names the frame that began it. So a refused
// top-level address is handed out only with a gesture: a press in the web
// view and the engine's mark on the navigation's action (a click or key
// that the navigation came from), carried over the redirect hops of that
// navigation; never the document's one hand-off without a gesture. The
// user's clicks are counted for the window; the engine's mark keeps a
// framed site's timer from spending them.
//
// An about: page (about:blank) is never requested and commits at once, and
// its navigation action cannot be told from a frame's, which may load one
// freely: the main frame's is judged when it commits (committed_blank()),
// and a refused one is left again for the page before it.
//
// The first road leans on WebKit's order (the page's address set before its
// request is sent). Should a WebKit version change it, top-level requests
// would go out unjudged; so the main frame's response is checked too: one
// whose address was not judged at its request is judged there, late, with
// a warning, as the only road there was before.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "backends/shared/hand_off_allowance.hpp"
#include "platform/platform.hpp"

namespace pelikent::gtk {

class TopLevelNavigation {
 public:
  explicit TopLevelNavigation(platform::NavigationHook hook) : hook_(std::move(hook)) {}

  // The web process is about to send a top-level request for `address`.
  bool allows_request(std::string_view address);
  // A response decision. True: its address had not been judged at its
  // request and the hook refused it now; the decision has been ignored.
  bool refuse_unjudged_response(WebKitResponsePolicyDecision* decision);
  // A navigation action. True: a form submission that the hook refused; the
  // decision has been ignored. A frame's form may be one: a refused one is
  // handed out only when the user started it.
  bool refuse_form_submission(WebKitNavigationPolicyDecision* decision);
  // load-changed COMMITTED of the main frame. True: an about: page that the
  // hook refused; the page before it is to be shown again.
  bool refuse_committed_blank(std::string_view address);
  // A navigation action of the view, of whatever frame: what the engine
  // marks of it is looked up when its top-level request comes.
  void navigation_action(WebKitNavigationAction* action);
  // The shell itself loads an address in the view (the start address).
  void shell_load() { shell_load_ = true; }
  // load-changed STARTED of the main frame: a new load.
  void load_started() { refused_ = false; }
  // load-changed COMMITTED of a load that was not refused: a new document.
  void document_committed();
  // A button or key went down in the web view.
  void user_gesture() { hand_off_.user_gesture(); }
  // What a download of the view carries for the hook: whether the main
  // frame's response for `address` became it, and whether the user started it.
  void describe_download(platform::DownloadRequested& download) const;
  // The hook has judged a download described above.
  void download_judged(const platform::DownloadRequested& download);
  // A main-frame main-resource response, whatever becomes of it.
  void main_frame_response(std::string_view address);
  // load-failed. True: the load was refused; show no error page.
  bool refuse_failure(const gchar* failing_uri, const GError* error);
  // Whether the current load was refused (its page-load events are not reported).
  bool refused() const { return refused_; }

 private:
  // Asks the hook, handing out a refusal only as far as the allowance goes.
  bool judge(std::string_view address, bool begun_by_top_document, bool engine_saw_gesture);
  // Whether the engine marked the latest action for `address` as the user's.
  // Found: a navigation begins (not a redirect hop of one).
  std::optional<bool> action_gesture(std::string_view address);

  struct Action {
    std::string address;  // without its fragment, which no request carries
    bool user_gesture;
  };
  std::deque<Action> actions_;
  // The navigation whose requests come now: whether the engine marked it as
  // the user's, and whether the shell began it.
  bool chain_gesture_ = false;
  bool chain_by_shell_ = false;
  bool shell_load_ = false;

  platform::NavigationHook hook_;
  shared::HandOffAllowance hand_off_;
  bool refused_ = false;
  // The latest addresses of the main frame's responses: a download of one
  // of them took the place of a top-level navigation.
  std::deque<std::string> main_frame_responses_;
  // The latest addresses allowed at their requests. A response cannot come
  // before its request was judged (the web process waits for the answer),
  // so the answer is always here by then.
  std::deque<std::string> allowed_;
};

}  // namespace pelikent::gtk
