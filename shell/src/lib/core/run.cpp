#include "core/run.hpp"

#include <cstdlib>

#include "core/assembly.hpp"
#include "core/command_handler.hpp"
#include "core/launch.hpp"
#include "core/manifest.hpp"
#include "page-scripts/page_scripts.hpp"

namespace pelikent {

void run() {
  // First of all: the splash minimum counts from here, building included.
  const auto start_instant = MonotonicClock::now();

  auto application = assemble_application(AssemblyInputs{
      .start_instant = start_instant,
      .command_handler = make_command_handler(),
      .call_admitter = make_call_admitter(),
      .oversized_call_handler = make_oversized_call_handler(),
      .parted_call_handler = make_parted_call_handler(),
      .scripts = {.opener = page_scripts::opener(),
                  .notification = page_scripts::notification(),
                  .panel_shell = page_scripts::panel_shell(),
                  .core_events = page_scripts::core_events()},
      .settings = build_settings(),
      .timekeeping = real_timekeeping(),
      .fatal = stop_with_message,
  });
  int status = 0;
  {
    const auto platform = platform::make_platform();
    status = run_application(*platform, manifest(), std::move(application), stop_with_message);
  }
  std::exit(status);
}

}  // namespace pelikent
