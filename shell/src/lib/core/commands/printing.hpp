// Printing: a print window of the shell's own for whole HTML documents, and
// the system print dialog for the main window's page.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace pelikent::commands {

// Numbers the print windows of a run: print-0, print-1, … A number is used
// once, also when its window could not be built.
extern std::atomic<std::uint32_t> print_window_counter;

// How long a print window waits after its page has loaded: the print page
// writes the document during its load, and images need a moment after it.
inline constexpr std::chrono::milliseconds print_delay{450};

// The page script that hands the document to the print page.
std::string print_page_global_script(std::string_view html);

// The print_html command: opens the print window "print-N" on the local
// print page. Returns once the window exists, before anything is printed.
platform::Result<> print_html(platform::App& app, std::string_view html);

// The print_page command: the print dialog for the main window's page.
platform::Result<> print_page(platform::App& app);

// How the delayed print waits and starts its thread; tests pass their own.
struct PrintWorkerThreads {
  std::function<void(std::chrono::milliseconds)> sleep;
  // Starts the task on a detached thread; fails when no thread can start.
  std::function<platform::Result<>(std::function<void()>)> start_detached;
};
PrintWorkerThreads real_print_worker_threads();

// The page-load hook of print windows: after each finished load, a detached
// thread waits print_delay and then asks for the print dialog, ignoring the
// outcome. A thread that cannot start stops the program.
void print_when_loaded(platform::App& app, std::string label, platform::LoadPhase phase,
                       const PrintWorkerThreads& threads = real_print_worker_threads());

}  // namespace pelikent::commands
