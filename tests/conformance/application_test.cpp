// The application and its windows through the seam: start order, setup
// and its failures, the exit status, requests from other threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "seam_run.hpp"

namespace pelikent::testing {
namespace {

const std::string quiet_page = "<!doctype html><meta charset=utf-8>quiet";

TEST(Application, StartWindowsInOrderThenSetupAndExitStatusWhileWindowsAreOpen) {
  SeamRun backend;
  backend.add_page("/quiet.html", quiet_page);
  backend.manifest.start_windows = {SeamRun::window("first", "quiet.html"), SeamRun::window("second", "quiet.html")};
  std::vector<std::string> labels_at_setup;
  int setups = 0;
  backend.setup = [&](platform::App& app) -> platform::Result<> {
    ++setups;
    labels_at_setup = app.window_labels();
    return app.create_window(SeamRun::window("third", "quiet.html"));
  };
  backend.on_page_load = [&](platform::App& app, const PageLoad&) {
    int finished = 0;
    for (const PageLoad& load : backend.page_loads) finished += load.phase == platform::LoadPhase::finished;
    if (finished == 3) app.exit(7);
  };

  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  EXPECT_FALSE(backend.timed_out);
  EXPECT_EQ(*status, 7);
  EXPECT_EQ(setups, 1);
  EXPECT_EQ(labels_at_setup, (std::vector<std::string>{"first", "second"}));
  std::vector<std::string> finished_labels;
  for (const PageLoad& load : backend.page_loads)
    if (load.phase == platform::LoadPhase::finished) finished_labels.push_back(load.label);
  std::sort(finished_labels.begin(), finished_labels.end());
  EXPECT_EQ(finished_labels, (std::vector<std::string>{"first", "second", "third"}));
}

TEST(Application, SetupErrorIsTheResultOfRun) {
  SeamRun backend;
  backend.setup = [](platform::App&) -> platform::Result<> { return platform::failure("kurulum bozuk"); };
  const auto status = backend.run();
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error(), "kurulum bozuk");
}

TEST(Application, StartWindowThatCannotBeMadeFailsTheRun) {
  SeamRun backend;
  auto definition = SeamRun::window("sizeless", "quiet.html");
  definition.inner_size = {0, 0};
  backend.manifest.start_windows.push_back(definition);
  bool setup_ran = false;
  backend.setup = [&](platform::App&) -> platform::Result<> {
    setup_ran = true;
    return {};
  };
  const auto status = backend.run();
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error(), "window \"sizeless\" needs a positive inner size");
  EXPECT_FALSE(setup_ran);
}

// Requests from a worker thread are carried out on the UI thread, in the
// order they were made.
TEST(Windows, RequestsFromAnotherThreadRunOnTheUiThreadInOrder) {
  SeamRun backend;
  backend.add_page("/quiet.html", std::string("<!doctype html><script>") + page_helpers + "</script>");
  backend.manifest.start_windows.push_back(SeamRun::window("w", "quiet.html"));
  std::vector<std::string> seen;
  std::vector<std::string> from_worker;
  std::vector<std::thread> workers;
  // Each worker asks for a change, then for a script whose call reads the
  // window's state back: the change must have been made by then.
  backend.commands["visible"] = [&](platform::App& app, const RecordedCall& call) {
    const auto info = app.window_info("w");
    seen.push_back(call.args + (info && info->visible ? " shown" : " hidden"));
    if (seen.size() == 1)
      workers.emplace_back([&app] {
        (void)app.show("w");
        (void)app.eval("w", "call('visible', 2)");
      });
    else
      app.exit(0);
    return platform::Reply{true, "null"};
  };
  backend.on_page_load = [&](platform::App& app, const PageLoad& load) {
    if (load.phase != platform::LoadPhase::finished || !workers.empty()) return;
    workers.emplace_back([&app, &from_worker] {
      from_worker.push_back(app.has_window("w") ? "has w" : "no w");
      from_worker.push_back(app.has_window("x") ? "has x" : "no x");
      (void)app.hide("w");
      (void)app.eval("w", "call('visible', 1)");
    });
  };

  const auto status = backend.run();
  for (std::thread& worker : workers) worker.join();
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out);
  EXPECT_EQ(from_worker, (std::vector<std::string>{"has w", "no x"}));
  EXPECT_EQ(seen, (std::vector<std::string>{"1 hidden", "2 shown"}));
  for (const RecordedCall& call : backend.calls) EXPECT_EQ(call.thread, backend.ui_thread);
}

}  // namespace
}  // namespace pelikent::testing
