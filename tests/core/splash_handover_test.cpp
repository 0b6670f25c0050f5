#include "core/splash_handover.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

#include "backends/fake/fake_app.hpp"
#include "manual_timekeeping.hpp"

namespace pelikent {
namespace {

using namespace std::chrono_literals;
using fake::Request;
using platform::LoadPhase;

class SplashHandover : public ::testing::Test {
 protected:
  SplashHandover() {
    app.add_window("splash", true);
    app.add_window("main", false);
  }

  PageLoadHook hook() { return make_splash_page_load_hook(start, clock.timekeeping(), fatal.reporter()); }

  // A finished load of the main window, `after` the start instant.
  void main_loaded_after(MonotonicClock::duration after, const PageLoadHook& h) {
    clock.now = start + after;
    h(app, "main", LoadPhase::finished, "https://panel.ornek.com.tr/login");
  }

  fake::FakeApp app;
  testing::ManualTimekeeping clock;
  testing::FatalMessages fatal;
  MonotonicClock::time_point start = clock.now;
};

const std::vector<Request> handover = {{"show", "main", ""}, {"focus", "main", ""}, {"close", "splash", ""}};

struct TimingCase {
  MonotonicClock::duration loaded_after;
  std::vector<MonotonicClock::duration> sleeps;
};

class HandoverTiming : public SplashHandover, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(HandoverTiming, SleepsUntilTheSplashMinimumThenShowsMainAndClosesSplash) {
  const auto h = hook();
  main_loaded_after(GetParam().loaded_after, h);

  // The hook only starts the worker; nothing has slept or moved yet.
  ASSERT_EQ(clock.started.size(), 1u);
  EXPECT_TRUE(clock.sleeps.empty());
  EXPECT_TRUE(app.actions().empty());

  clock.run_started();
  EXPECT_EQ(clock.sleeps, GetParam().sleeps);
  EXPECT_EQ(app.actions(), handover);
  EXPECT_TRUE(app.window("main")->visible);
  EXPECT_TRUE(app.window("main")->focused);
  EXPECT_FALSE(app.window("splash").has_value());
  EXPECT_TRUE(fatal.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(LoadTimes, HandoverTiming,
                         ::testing::Values(TimingCase{300ms, {900ms}}, TimingCase{0ms, {1200ms}},
                                           TimingCase{1199ms, {1ms}}, TimingCase{1199ms + 500us, {500us}},
                                           TimingCase{300ms + 250us, {900ms - 250us}}, TimingCase{1200ms, {}},
                                           TimingCase{2500ms, {}}));

TEST_F(SplashHandover, LaterLoadsFindNoSplashAndLeaveTheMainWindowAlone) {
  const auto h = hook();
  main_loaded_after(300ms, h);
  clock.run_started();
  ASSERT_TRUE(app.hide("main"));
  app.clear_requests();

  main_loaded_after(40s, h);
  main_loaded_after(41s, h);
  clock.run_started();

  EXPECT_TRUE(app.actions().empty());
  EXPECT_FALSE(app.window("main")->visible);
}

TEST_F(SplashHandover, SplashAlreadyGoneKeepsTheMainWindowHidden) {
  app.remove_window("splash");
  const auto h = hook();
  main_loaded_after(300ms, h);
  clock.run_started();

  EXPECT_EQ(clock.sleeps, (std::vector<MonotonicClock::duration>{900ms}));
  EXPECT_TRUE(app.actions().empty());
  EXPECT_FALSE(app.window("main")->visible);
}

TEST_F(SplashHandover, TwoEarlyLoadsEachWaitAndOnlyTheFirstFindsTheSplash) {
  const auto h = hook();
  main_loaded_after(200ms, h);  // a redirect
  main_loaded_after(500ms, h);  // the real page
  ASSERT_EQ(clock.started.size(), 2u);

  clock.run_started();
  EXPECT_EQ(clock.sleeps, (std::vector<MonotonicClock::duration>{1000ms, 700ms}));
  EXPECT_EQ(app.actions(), handover);
}

TEST_F(SplashHandover, MainWindowMissingStillClosesTheSplash) {
  app.remove_window("main");
  const auto h = hook();
  main_loaded_after(2s, h);
  clock.run_started();
  EXPECT_EQ(app.actions(), (std::vector<Request>{{"close", "splash", ""}}));
}

TEST_F(SplashHandover, FailedWindowOperationsDoNotStopTheNextOnes) {
  app.fail("show", "gone");
  app.fail("focus", "gone");
  const auto h = hook();
  main_loaded_after(2s, h);
  clock.run_started();
  EXPECT_EQ(app.actions(), handover);
  EXPECT_TRUE(fatal.messages.empty());
}

struct IgnoredLoad {
  std::string label;
  LoadPhase phase;
};

class IgnoredLoads : public SplashHandover, public ::testing::WithParamInterface<IgnoredLoad> {};

TEST_P(IgnoredLoads, StartNoWorker) {
  const auto h = hook();
  clock.now = start + 300ms;
  h(app, GetParam().label, GetParam().phase, "pelikent://app/splashscreen.html");

  EXPECT_TRUE(clock.started.empty());
  EXPECT_TRUE(app.requests().empty());
  EXPECT_TRUE(app.window("splash").has_value());
}

INSTANTIATE_TEST_SUITE_P(LabelsAndPhases, IgnoredLoads,
                         ::testing::Values(IgnoredLoad{"main", LoadPhase::started},
                                           IgnoredLoad{"splash", LoadPhase::finished},
                                           IgnoredLoad{"splash", LoadPhase::started},
                                           IgnoredLoad{"print-0", LoadPhase::finished},
                                           IgnoredLoad{"Main", LoadPhase::finished}));

TEST_F(SplashHandover, AWorkerThatCannotStartIsFatal) {
  clock.thread_start_fails = true;
  const auto h = hook();
  main_loaded_after(300ms, h);
  EXPECT_EQ(fatal.messages, (std::vector<std::string>{"iş parçacığı başlatılamadı: Resource temporarily unavailable"}));
  EXPECT_TRUE(app.actions().empty());
}

// A detached worker may still be inside set_value when the waiter wakes:
// the promise belongs to the worker, so the test's end never destroys it
// under that call (with mingw's threads the shared state's mutex and
// condition variable would be freed in use, and the next wait could hang).
TEST(RealTimekeeping, RunsTheWorkerOnAnotherThread) {
  const auto real = real_timekeeping();
  auto worker = std::make_shared<std::promise<std::thread::id>>();
  auto ran_on = worker->get_future();
  ASSERT_TRUE(real.start_detached([worker] { worker->set_value(std::this_thread::get_id()); }));
  EXPECT_NE(ran_on.get(), std::this_thread::get_id());
}

TEST(RealTimekeeping, HandsOverThroughARealWorker) {
  fake::FakeApp app;
  app.add_window("splash");
  app.add_window("main", false);
  testing::FatalMessages fatal;
  auto real = real_timekeeping();
  auto sleep = real.sleep;
  real.sleep = [&](MonotonicClock::duration d) { sleep(std::min<MonotonicClock::duration>(d, 1ms)); };
  // The worker tells the test it is done; it owns the promise (see above).
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  auto start_detached = real.start_detached;
  real.start_detached = [&](std::function<void()> task) {
    return start_detached([task = std::move(task), done] {
      task();
      done->set_value();
    });
  };
  const auto h = make_splash_page_load_hook(MonotonicClock::now(), real, fatal.reporter());
  h(app, "main", LoadPhase::finished, "https://panel.ornek.com.tr/login");
  // A worker that never started would never finish.
  ASSERT_EQ(fatal.messages, std::vector<std::string>{});
  finished.wait();
  EXPECT_EQ(app.actions(), handover);
}

}  // namespace
}  // namespace pelikent
