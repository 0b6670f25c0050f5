#include "top_level_navigation.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "navigation_channel.hpp"

namespace pelikent::gtk {
namespace {

// The engine gave up on the address before requesting it: no scheme of its own.
bool never_requested(const GError* error) {
  return g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI) ||
         g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL);
}

// Redirect hops and requests started at once, with room to spare.
constexpr std::size_t allowed_kept = 16;

std::string_view without_fragment(std::string_view address) { return address.substr(0, address.find('#')); }

}  // namespace

bool TopLevelNavigation::judge(std::string_view address, bool begun_by_top_document, bool engine_saw_gesture) {
  const bool may_hand_off = hand_off_.may_hand_off(begun_by_top_document, engine_saw_gesture);
  if (hook_(platform::Navigation(address, may_hand_off))) return true;
  if (may_hand_off) hand_off_.handed_off(begun_by_top_document, engine_saw_gesture);
  return false;
}

void TopLevelNavigation::navigation_action(WebKitNavigationAction* action) {
  const gchar* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (address == nullptr) return;
  if (actions_.size() == allowed_kept) actions_.pop_front();
  actions_.push_back(
      {std::string(without_fragment(address)), webkit_navigation_action_is_user_gesture(action) != FALSE});
}

std::optional<bool> TopLevelNavigation::action_gesture(std::string_view address) {
  const std::string_view wanted = without_fragment(address);
  const auto found = std::ranges::find_if(actions_.rbegin(), actions_.rend(),
                                          [wanted](const Action& action) { return action.address == wanted; });
  if (found == actions_.rend()) return std::nullopt;
  const bool gesture = found->user_gesture;
  actions_.erase(std::next(found).base());
  return gesture;
}

void TopLevelNavigation::document_committed() {
  // A document that a script brought without the user gives no hand-off back.
  hand_off_.document_committed(chain_gesture_ || chain_by_shell_);
  chain_gesture_ = false;
  chain_by_shell_ = false;
}

void TopLevelNavigation::main_frame_response(std::string_view address) {
  if (main_frame_responses_.size() == allowed_kept) main_frame_responses_.pop_front();
  main_frame_responses_.emplace_back(address);
}

void TopLevelNavigation::describe_download(platform::DownloadRequested& download) const {
  download.top_level = std::ranges::find(main_frame_responses_, download.url) != main_frame_responses_.end();
  download.user_gesture = hand_off_.has_gesture();
}

void TopLevelNavigation::download_judged(const platform::DownloadRequested& download) {
  // Handed to the browser: the gesture that allowed it is spent.
  if (download.refused && download.top_level && download.user_gesture) hand_off_.use_gesture();
}

bool TopLevelNavigation::allows_request(std::string_view address) {
  if (!hook_) return true;
  // A request with an action of its own begins a navigation; one without is
  // a redirect hop of the navigation before, and takes its mark.
  if (const std::optional<bool> gesture = action_gesture(address)) {
    chain_gesture_ = *gesture;
    chain_by_shell_ = std::exchange(shell_load_, false);
  }
  if (!judge(address, false, chain_gesture_)) return false;
  if (allowed_.size() == allowed_kept) allowed_.pop_front();
  allowed_.emplace_back(address);
  return true;
}

bool TopLevelNavigation::refuse_unjudged_response(WebKitResponsePolicyDecision* decision) {
  if (!hook_ || !webkit_response_policy_decision_is_main_frame_main_resource(decision)) return false;
  const gchar* address = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision));
  if (address == nullptr || std::ranges::find(allowed_, std::string_view(address)) != allowed_.end()) return false;
  g_warning("the top-level request for %s was not judged before it was sent; judging its response", address);
  if (judge(address, false, chain_gesture_)) return false;
  refused_ = true;
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  return true;
}

bool TopLevelNavigation::refuse_form_submission(WebKitNavigationPolicyDecision* decision) {
  if (!hook_) return false;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
  const WebKitNavigationType type = webkit_navigation_action_get_navigation_type(action);
  if (type != WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED && type != WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED) return false;
  const gchar* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // The frame cannot be told here: judged as a frame's, which hands out
  // only what the user started.
  if (address == nullptr || judge(address, false, webkit_navigation_action_is_user_gesture(action) != FALSE))
    return false;
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  return true;
}

bool TopLevelNavigation::refuse_committed_blank(std::string_view address) {
  if (!hook_ || !address.starts_with("about:") || hook_(address)) return false;
  refused_ = true;
  return true;
}

bool TopLevelNavigation::refuse_failure(const gchar* failing_uri, const GError* error) {
  if (refused_) return true;  // refused at its response; this is the aftermath
  if (g_strcmp0(failing_uri, navigation_channel::refused_address) == 0) {
    refused_ = true;  // refused at its request; the hook has seen it
    return true;
  }
  if (!hook_ || failing_uri == nullptr || !never_requested(error)) return false;
  refused_ = !judge(failing_uri, false, action_gesture(failing_uri).value_or(false));
  return refused_;
}

}  // namespace pelikent::gtk
