#include "top_level_navigation.hpp"

#include "navigation_channel.hpp"

namespace pelikent::gtk {
namespace {

// The engine gave up on the address before requesting it: no scheme of its own.
bool never_requested(const GError* error) {
  return g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI) ||
         g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL);
}

}  // namespace

bool TopLevelNavigation::refuse_form_submission(WebKitNavigationPolicyDecision* decision) const {
  if (!hook_) return false;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
  const WebKitNavigationType type = webkit_navigation_action_get_navigation_type(action);
  if (type != WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED && type != WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED) return false;
  const gchar* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (address == nullptr || hook_(address)) return false;
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  return true;
}

bool TopLevelNavigation::refuse_failure(const gchar* failing_uri, const GError* error) {
  if (g_strcmp0(failing_uri, navigation_channel::refused_address) == 0) {
    refused_ = true;  // refused at its request; the hook has seen it
    return true;
  }
  if (!hook_ || failing_uri == nullptr || !never_requested(error)) return false;
  refused_ = !hook_(failing_uri);
  return refused_;
}

}  // namespace pelikent::gtk
