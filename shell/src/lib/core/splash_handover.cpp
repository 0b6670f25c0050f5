#include "core/splash_handover.hpp"

#include <thread>

#include "core/app_lifetime.hpp"
#include "core/detached_thread.hpp"
#include "core/main_window.hpp"
#include "core/user_texts.hpp"

namespace pelikent {

SplashTimekeeping real_timekeeping() {
  return SplashTimekeeping{
      .now = [] { return MonotonicClock::now(); },
      .sleep = [](MonotonicClock::duration d) { std::this_thread::sleep_for(d); },
      .start_detached = start_detached_thread,
  };
}

void hand_over_from_splash(platform::App& app, MonotonicClock::duration elapsed,
                           const std::function<void(MonotonicClock::duration)>& sleep) {
  if (elapsed < splash_minimum) sleep(splash_minimum - elapsed);
  // Later loads (navigations, reloads) find no splash window and leave the
  // main window as it is, hidden or not.
  if (!app.has_window(splash_window_label)) return;
  if (const auto main = app.find_window(main_window_label)) {
    (void)main->show();
    (void)main->focus();
  }
  (void)app.close(splash_window_label);
}

PageLoadHook make_splash_page_load_hook(MonotonicClock::time_point start_instant, SplashTimekeeping timekeeping,
                                        FatalReporter fatal) {
  return [start_instant, timekeeping = std::move(timekeeping), fatal = std::move(fatal)](
             platform::App& app, std::string_view label, platform::LoadPhase phase, std::string_view /*url*/) {
    if (phase != platform::LoadPhase::finished || label != main_window_label) return;
    const auto elapsed = timekeeping.now() - start_instant;
    // The worker sleeps without the App and reaches it only if the run
    // has not ended meanwhile.
    auto started = timekeeping.start_detached([lifetime = AppLifetime::of(app), elapsed, sleep = timekeeping.sleep] {
      if (elapsed < splash_minimum) sleep(splash_minimum - elapsed);
      lifetime->use([&](platform::App& a) { hand_over_from_splash(a, splash_minimum, sleep); });
    });
    if (!started) fatal(std::string(user_texts::thread_not_started) + started.error());
  };
}

}  // namespace pelikent
