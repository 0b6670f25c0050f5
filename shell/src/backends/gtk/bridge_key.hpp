// The key that the page side of the bridge sends with every call.
//
// A page can post anything to the bridge address, and the engine's body
// stream does not survive every body a page can make: reading a Blob body,
// or a form that holds one, takes the UI process down inside WebKit. So the
// shell reads only bodies that its own bridge script sent, known by this key
// in a request header. The key is drawn once per process from the system's
// random source and lives only in the bridge script's closure, which no
// page script can reach, and in the web process extension, which refuses a
// request to the bridge without it before its body leaves the web process
// (web_process/bridge_guard.hpp).
#pragma once

#include <string>
#include <string_view>

#include "bridge_key_header.hpp"

namespace pelikent::gtk {

// 32 hex digits; empty when the system gave no randomness, and then every
// call is refused.
const std::string& bridge_call_key();

// True when `sent` (a header value, or null) is this process's key.
// Compared in time that does not depend on where the two differ.
bool is_bridge_call_key(const char* sent);

// The bridge script's source with the key written into it.
std::string with_bridge_key(std::string_view script);

}  // namespace pelikent::gtk
