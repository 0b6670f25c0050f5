// The native side of the command bridge: the pelikent-ipc scheme.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "backends/shared/app_router.hpp"
#include "platform/platform.hpp"

namespace pelikent::gtk {

// What the bridge needs of the application.
class BridgeHost {
 public:
  virtual ~BridgeHost() = default;
  // The label of the window that holds `view`, if it is one of ours.
  virtual std::optional<std::string> label_of(WebKitWebView* view) = 0;
};

// Serves pelikent-ipc://app/<command>. Who calls is taken from the engine
// alone: the window from the web view that sent the request, the origin from
// the Origin header that the engine writes. Requests without an Origin
// (no-cors fetches, image loads, navigations), requests that are not
// POST and requests without the bridge script's key (bridge_key.hpp) are
// refused. The call is judged (window, origin, command) from the
// address and headers before a byte of its body is read: a refused call is
// answered at once, and an admitted one never takes in more than its
// record limit. Argument records of more than a few megabytes come in
// parts (parted_bodies.hpp): handed to the command part by part where it
// takes them so, else put together before it sees them. A call whose next
// part does not come in time is dropped by a timer.
// Nothing thrown inside gets out into the engine: the call fails instead.
void register_bridge_scheme(WebKitWebContext* context, BridgeHost& host, shared::CallRouting& calls);

// The page script that goes first into every document: the internal bridge
// object (the public page API over it is backends/shared/global_api.js),
// with this process's key in it.
std::string bridge_script();

}  // namespace pelikent::gtk
