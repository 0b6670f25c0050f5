// The body of a request to one of the shell's schemes, read whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

// A body that is not a text of `units` UTF-16 units in UTF-8, which takes
// from one byte to three for each unit, fails with unlike_claim.
inline constexpr std::string_view unlike_claim = "the request body is not as long as its address says";

// append_request_body() of a body that the bridge script claims is `units`
// UTF-16 units long: no more than three bytes a unit are taken in (a longer
// body fails with unlike_claim there, unread beyond), and a body shorter
// than one byte a unit fails the same. `limit` counts all of `body`, as
// below, and fails with body_over_limit where it is the nearer bound.
platform::Result<> append_claimed_text(std::string& body, GInputStream* stream, std::size_t units,
                                       std::size_t limit = no_body_limit);

// The same, appended to what `body` holds already (one part of a body that
// comes in several requests); `limit` counts all of `body`. Room that
// `body` has reserved is used first.
platform::Result<> append_request_body(std::string& body, GInputStream* stream, std::size_t size_hint = 0,
                                       std::size_t limit = no_body_limit);

}  // namespace pelikent::gtk
