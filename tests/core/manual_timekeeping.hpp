// Time and threads under the test's hand: the clock reads what the test
// sets, sleeps are recorded, and "detached" tasks wait until the test runs
// them, so a test can see that the hook itself never sleeps.
#pragma once

#include <functional>
#include <vector>

#include "core/splash_handover.hpp"

namespace pelikent::testing {

struct ManualTimekeeping {
  MonotonicClock::time_point now = MonotonicClock::time_point{} + std::chrono::hours(1);
  std::vector<MonotonicClock::duration> sleeps;
  std::vector<std::function<void()>> started;
  bool thread_start_fails = false;

  SplashTimekeeping timekeeping() {
    return SplashTimekeeping{
        .now = [this] { return now; },
        .sleep = [this](MonotonicClock::duration d) { sleeps.push_back(d); },
        .start_detached = [this](std::function<void()> task) -> platform::Result<> {
          if (thread_start_fails) return platform::failure("Resource temporarily unavailable");
          started.push_back(std::move(task));
          return {};
        },
    };
  }

  // Runs the started tasks in order, as the worker threads would.
  void run_started() {
    auto tasks = std::move(started);
    started.clear();
    for (auto& task : tasks) task();
  }
};

// Collects fatal messages instead of ending the process.
struct FatalMessages {
  std::vector<std::string> messages;
  FatalReporter reporter() {
    return [this](std::string_view m) { messages.emplace_back(m); };
  }
};

}  // namespace pelikent::testing
