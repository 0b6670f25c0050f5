// Nothing thrown in the shell's code may unwind into GLib or WebKit (C code
// that cannot pass an exception on): the handlers the engine calls run
// their bodies through this, and a throw becomes a warning and a fallback.
#pragma once

#include <exception>
#include <type_traits>

#include <glib.h>

namespace pelikent::gtk {

template <class Body, class Result = std::invoke_result_t<Body>>
Result guarded(const char* where, Result fallback, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::exception& error) {
    g_warning("%s: %s", where, error.what());
  } catch (...) {
    g_warning("%s failed", where);
  }
  return fallback;
}

template <class Body>
void guarded(const char* where, Body&& body) noexcept {
  try {
    body();
  } catch (const std::exception& error) {
    g_warning("%s: %s", where, error.what());
  } catch (...) {
    g_warning("%s failed", where);
  }
}

}  // namespace pelikent::gtk
