// Start-up failures are the one place where the shell prints and stops.
#pragma once

#include <functional>
#include <string_view>

namespace pelikent {

// Called with the complete message ("pencere simgesi yok", "Pelikent
// başlatılamadı: …"). In the program it never returns; a test may pass one
// that records the message and returns, so callers return a failure after it.
using FatalReporter = std::function<void(std::string_view message)>;

// Writes the message and a line feed to the standard error stream, lets the
// platform show it to the user (platform::show_fatal_message) and ends the
// process with status 1.
[[noreturn]] void stop_with_message(std::string_view message);

}  // namespace pelikent
