// One run of the real GTK backend inside a test: the seam suite's run
// (tests/support/seam-run/seam_run.hpp) with GLib's timers, for the tests that look at
// the GTK backend's own workings.
#pragma once

#include <functional>
#include <string_view>

#include "seam_run.hpp"

namespace pelikent::testing {

// The watchdog is a GLib timer on the UI thread, as the GTK tests' own
// timers are.
class BackendRun : public SeamRun {
 public:
  BackendRun();
};

// Runs `task` on the UI thread after `milliseconds`.
void after(int milliseconds, std::function<void()> task);
// Runs `check` on the UI thread every `milliseconds` until it returns true.
void every(int milliseconds, std::function<bool()> check);

// A size of this process (the UI process) from /proc/self/status, in KiB:
// `field` is "VmHWM:" (the peak resident size so far), "VmRSS:", ...
long status_kib(std::string_view field);

}  // namespace pelikent::testing
