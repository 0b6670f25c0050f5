#include "top_level_navigation.hpp"

namespace pelikent::gtk {

void TopLevelNavigation::load_started() {
  judged_ = false;
  refused_ = false;
}

bool TopLevelNavigation::judge(const gchar* uri) {
  judged_ = true;
  refused_ = hook_ && uri != nullptr && !hook_(uri);
  return refused_;
}

bool TopLevelNavigation::refuse_response(WebKitResponsePolicyDecision* decision) {
  if (!hook_ || !webkit_response_policy_decision_is_main_frame_main_resource(decision)) return false;
  WebKitURIRequest* request = webkit_response_policy_decision_get_request(decision);
  if (!judge(webkit_uri_request_get_uri(request))) return false;
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  return true;
}

bool TopLevelNavigation::refuse_failure(const gchar* failing_uri, const GError* error) {
  if (judged_) return refused_;  // decided at the response; this is its aftermath
  // Cancelled: stopped, or replaced by a newer navigation, which is judged itself.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return false;
  return judge(failing_uri);
}

}  // namespace pelikent::gtk
