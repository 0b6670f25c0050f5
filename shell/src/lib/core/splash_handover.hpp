// The splash handover: once the main window's page has loaded, the splash
// window stays until 1200 ms after start, then the main window takes over.
// The wait runs on a detached worker so the UI thread never sleeps.
#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include "core/fatal.hpp"
#include "core/window_labels.hpp"
#include "platform/platform.hpp"

namespace pelikent {

using MonotonicClock = std::chrono::steady_clock;

inline constexpr std::chrono::milliseconds splash_minimum{1200};

// What the handover needs of the outside world, so tests can run it without
// real time or real threads.
struct SplashTimekeeping {
  std::function<MonotonicClock::time_point()> now;
  std::function<void(MonotonicClock::duration)> sleep;
  // Starts the task on a detached thread; fails when no thread can start.
  std::function<platform::Result<>(std::function<void()>)> start_detached;
};

// The steady clock, std::this_thread::sleep_for and a detached std::thread.
SplashTimekeeping real_timekeeping();

// The worker's body: sleep until the splash minimum has passed, then, if the
// splash window still exists, show and focus the main window and close the
// splash window. Every result is ignored.
void hand_over_from_splash(platform::App& app, MonotonicClock::duration elapsed,
                           const std::function<void(MonotonicClock::duration)>& sleep);

// The application-wide page-load hook. Only finished loads of the main
// window start a worker; a thread that cannot start is fatal.
using PageLoadHook =
    std::function<void(platform::App&, std::string_view label, platform::LoadPhase, std::string_view url)>;
PageLoadHook make_splash_page_load_hook(MonotonicClock::time_point start_instant, SplashTimekeeping timekeeping,
                                        FatalReporter fatal);

}  // namespace pelikent
