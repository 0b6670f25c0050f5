// Debug lines under the GLib log domain "pelikent" (shown with
// G_MESSAGES_DEBUG=pelikent), each stamped with the monotonic clock so that
// an outside script can time start-up against its own CLOCK_MONOTONIC.
#pragma once

#include <string_view>

namespace pelikent::gtk {

// Writes "[monotonic <seconds>.<microseconds>] <event>".
void log_event(std::string_view event);

}  // namespace pelikent::gtk
