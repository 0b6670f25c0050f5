// The body of a request to one of the shell's schemes, read whole.
#pragma once

#include <string>

#include <gio/gio.h>

#include "platform/platform.hpp"

namespace pelikent::gtk {

// Reads the stream to its end into one buffer, sized from the stream where
// it can tell its length, so that a large body is neither copied nor
// regrown on the way.
platform::Result<std::string> read_request_body(GInputStream* stream);

}  // namespace pelikent::gtk
