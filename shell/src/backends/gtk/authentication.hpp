// Authentication challenges (HTTP 401, or 407 from a proxy) in a window.
// Without a handler WebKit shows its own credentials dialog inside the
// window for any address that asks, including addresses the window would
// never navigate to (a refused host in a frame, a page's image).
#pragma once

#include <optional>
#include <string>

#include <webkit2/webkit2.h>

#include "platform/platform.hpp"

namespace pelikent::gtk {

// The address that asks, as "scheme://host[:port]/": the origin of the
// challenge. Nothing when the engine does not say.
std::optional<std::string> challenge_address(WebKitAuthenticationRequest* request);

// The "authenticate" handler's decision: a proxy's challenge goes to the
// engine (the proxy is the system's setting, not a page's choice); any
// other one only when the window's hook lets the address ask, otherwise it
// is cancelled. Returns TRUE when the challenge was handled (cancelled).
gboolean judge_authentication(WebKitAuthenticationRequest* request, const platform::CredentialsHook& may_ask);

}  // namespace pelikent::gtk
