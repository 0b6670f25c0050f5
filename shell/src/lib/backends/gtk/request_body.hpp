// The body of a request to one of the shell's schemes, read whole.
#pragma once

#include <cstddef>
#include <string>

#include <gio/gio.h>

#include "platform/platform.hpp"

namespace pelikent::gtk {

// Reads the stream to its end into one buffer. The buffer is sized once,
// from the stream where it can tell its length, else from `size_hint` (an
// upper bound of the length, untrusted: only a reservation), so that a large
// body is neither copied nor regrown on the way. A wrong hint costs a regrow.
platform::Result<std::string> read_request_body(GInputStream* stream, std::size_t size_hint = 0);

// The same, appended to what `body` holds already (one part of a body that
// comes in several requests). Room that `body` has reserved is used first.
platform::Result<> append_request_body(std::string& body, GInputStream* stream, std::size_t size_hint = 0);

}  // namespace pelikent::gtk
