#include "debug_log.hpp"

#include <cinttypes>

#include <glib.h>

namespace pelikent::gtk {

void log_event(std::string_view event) {
  const gint64 now = g_get_monotonic_time();  // CLOCK_MONOTONIC, microseconds
  g_debug("[monotonic %" G_GINT64_FORMAT ".%06" G_GINT64_FORMAT "] %.*s", now / G_USEC_PER_SEC, now % G_USEC_PER_SEC,
          static_cast<int>(event.size()), event.data());
}

}  // namespace pelikent::gtk
