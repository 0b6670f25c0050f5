// Runs the assembled application and turns a build failure into the fatal
// start-up message.
#pragma once

#include "core/fatal.hpp"
#include "platform/platform.hpp"

namespace pelikent {

// Returns the exit status the event loop ended with. A failure to build or
// start reports "Pelikent başlatılamadı: " and the error, then returns 1.
int run_application(platform::Platform& platform, const platform::Manifest& manifest, platform::Application application,
                    const FatalReporter& fatal);

}  // namespace pelikent
