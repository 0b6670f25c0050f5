// The native side of the command bridge on this engine. A page calls with
// window.chrome.webview.postMessage (bridge.js); the engine delivers the
// message to the handler of the frame that sent it, with that document's
// address as its source. Who calls is taken from the engine alone: the
// window from the web view, the origin from the sending frame's source.
// The reply goes back to the same frame with PostWebMessageAsJson.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

platform::Caller caller_for(const std::string& window_label, std::string_view source);

// The JSON message that settles call `id` in the page.
std::string reply_message(std::string_view id, const platform::Reply& reply);

// The reply to a message: the handler's answer, or a refusal for a call the
// handler does not know. Nothing for a message that is no bridge call.
using BridgeHandler = std::function<std::optional<platform::Reply>(const platform::Caller&, std::string_view command,
                                                                   std::string_view args_json)>;
std::optional<std::string> answer_bridge_message(const std::string& window_label, std::string_view source,
                                                 std::string_view message, const BridgeHandler& handler);

// The page scripts that go first into every document: the internal bridge
// object, and the public page API over it.
std::string_view bridge_script();
std::string_view global_api_script();

}  // namespace pelikent::windows
