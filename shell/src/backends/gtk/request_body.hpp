// The body of a request to one of the shell's schemes, read whole.
#pragma once

#include <cstddef>
#include <string>

#include <gio/gio.h>

#include "backends/shared/body_limit.hpp"
#include "platform/platform.hpp"

namespace pelikent::gtk {

// A body longer than its limit fails with body_over_limit; a stream that
// tells its length is then not read at all.
using shared::body_over_limit;
using shared::no_body_limit;

// Reads the stream to its end into one buffer, never more than `limit`
// bytes. The buffer is sized once, from the stream where it can tell its
// length, else from `size_hint` (an upper bound of the length, untrusted:
// only a reservation, never past the limit), so that a large body is
// neither copied nor regrown on the way. A wrong hint costs a regrow.
platform::Result<std::string> read_request_body(GInputStream* stream, std::size_t size_hint = 0,
                                                std::size_t limit = no_body_limit);

// The same, appended to what `body` holds already (one part of a body that
// comes in several requests); `limit` counts all of `body`. Room that
// `body` has reserved is used first.
platform::Result<> append_request_body(std::string& body, GInputStream* stream, std::size_t size_hint = 0,
                                       std::size_t limit = no_body_limit);

}  // namespace pelikent::gtk
