// The navigation hook of one web view, applied to its top-level document only.
//
// How top-level navigations are told apart from frame navigations: the
// navigation action that "decide-policy" reports carries no frame (in
// WebKitGTK 4.1 a WebKitNavigationAction of an iframe looks exactly like one
// of the main frame: same type, no frame name, no headers). So the hook is
// not asked there. It is asked at the first point where the engine names the
// main frame:
//   - the response decision of the load, when
//     webkit_response_policy_decision_is_main_frame_main_resource() is true
//     (the address answered: http, https, the shell's own scheme), or
//   - "load-failed", which WebKit emits for the main frame only (the address
//     cannot be shown: mailto:, tel:, other programs' schemes; or it could
//     not be reached).
// A refused address is cancelled there (the decision is ignored, or the
// error page is not shown), so the page that was on screen stays. The cost:
// a refused web address has been requested from its server once before the
// refusal. Same-document navigations (a new #fragment) keep scheme and host
// and are not asked about.
#pragma once

#include <string>

#include <webkit2/webkit2.h>

#include "platform/platform.hpp"

namespace pelikent::gtk {

class TopLevelNavigation {
 public:
  explicit TopLevelNavigation(platform::NavigationHook hook) : hook_(std::move(hook)) {}

  // load-changed STARTED of the main frame: a new load to judge.
  void load_started();
  // A response decision. True: the load was refused, the decision ignored.
  bool refuse_response(WebKitResponsePolicyDecision* decision);
  // load-failed. True: the load was refused; show no error page.
  bool refuse_failure(const gchar* failing_uri, const GError* error);
  // Whether the current load was refused (its page-load events are not reported).
  bool refused() const { return refused_; }

 private:
  bool judge(const gchar* uri);

  platform::NavigationHook hook_;
  bool judged_ = false;   // the current load has been put to the hook
  bool refused_ = false;  // … and the hook said no
};

}  // namespace pelikent::gtk
