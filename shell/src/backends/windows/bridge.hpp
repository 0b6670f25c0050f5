// The native side of the command bridge on this engine. A page calls with
// window.chrome.webview.postMessage (bridge.js); the engine delivers the
// message to the handler of the frame that sent it, with that document's
// address as its source. Who calls is taken from the engine alone: the
// window from the web view, the origin from the sending frame's source.
// The reply goes back to the same frame with PostWebMessageAsJson. Records
// longer than a few MiB come in parts (bridge_parts.hpp); each web view's
// messages go through its channel (bridge_channel.hpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "backends/shared/app_router.hpp"
#include "platform/platform.hpp"

namespace pelikent::windows {

// What bridge.js sends: "pelikent:<call id>:<percent-encoded command>\n<JSON argument record>".
struct BridgeCall {
  std::string id;  // decimal digits
  std::string command;
  std::string_view args_json;  // a view into the message
};

std::optional<BridgeCall> parse_bridge_message(std::string_view message);

// The origin of a document address as the engine serialises it:
// "scheme://host[:port]" for http and https, "null" for anything else.
std::string origin_of(std::string_view address);

// Which document of the view sent a message.
enum class Sender { top_document, frame };

// Local only for the top-level document exactly at the local origin (no
// user name, port or other scheme: match_local_origin's exact): a
// frame is never local, whatever its address (a remote page can frame an
// address of the local host that the engine fetches from the network).
platform::Caller caller_for(const std::string& window_label, std::string_view source, Sender sender);

// The JSON message that settles call `id` in the page.
std::string reply_message(std::string_view id, const platform::Reply& reply);

// What the bridge needs of the application: its questions about a call,
// as every backend's bridge asks them (shared/app_router.hpp).
using BridgeHost = shared::CallRouting;

// The bytes `text` takes as UTF-8, counted up to just past `limit`.
std::size_t utf8_size_up_to(std::wstring_view text, std::size_t limit);

// A message or part whose text is longer than the bridge script ever makes
// one (shared::part_units): refused uncopied.
inline constexpr std::string_view longer_than_a_part = "a bridge message holds at most one part";

// The reply to a message as the engine hands it over (whole, UTF-16): a
// refusal for a call the admitter refuses, whose record is longer than one
// part or over its limit (the record is then never copied), else the
// handler's answer, or a refusal for a call the handler does not know.
// Nothing for a message that is no bridge call.
std::optional<std::string> answer_bridge_message(const std::string& window_label, std::string_view source,
                                                 Sender sender, std::wstring_view message, BridgeHost& host);

// The page scripts that go first into every document: the internal bridge
// object, and the public page API over it.
std::string_view bridge_script();
std::string_view global_api_script();

}  // namespace pelikent::windows
