// The navigation hook: asked for every top-level navigation of its window
// (and only those); a refusal keeps the page that is on screen.
#include <gtest/gtest.h>

#include <memory>

#include "backend_run.hpp"
#include "test_server.hpp"

namespace pelikent::testing {
namespace {

TEST(NavigationHook, JudgesTopLevelNavigationsOnlyAndRefusalsKeepThePage) {
  BackendRun backend;
  TestServer server;
  const std::string refused_origin = server.origin("127.0.0.1");  // refused by this test's hook
  const std::string allowed_origin = server.origin("localhost");
  server.add("/framed.html", std::string("<!doctype html><script>") + page_helpers + "call('framed', {});</script>");
  server.add("/outside.html", "<!doctype html>must not be shown");
  server.add("/next.html", std::string("<!doctype html><script>") + page_helpers + "report(location.href);</script>");
  backend.add_page("/start.html", std::string("<!doctype html><script>") + page_helpers + R"js(
addEventListener('load', async () => {
  location.href = 'mailto:someone@example.com';
  await pause(400);
  await call('still-here', { after: 'mailto' });
  location.href = ')js" + refused_origin +
                                      R"js(/outside.html';
  await pause(800);
  await call('still-here', { after: 'outside' });
  location.href = ')js" + allowed_origin +
                                      R"js(/next.html';
});
</script><iframe src=")js" + refused_origin +
                                      R"js(/framed.html"></iframe>)js");

  for (const char* name : {"framed", "still-here"})
    backend.commands[name] = [](platform::App&, const RecordedCall&) { return platform::Reply{true, "null"}; };
  std::vector<std::string> judged;
  std::vector<std::string> window_loads;
  auto definition = BackendRun::window("main", "start.html");
  definition.navigation = [&](std::string_view url) {
    judged.emplace_back(url);
    return !(url.starts_with("mailto:") || url.starts_with(refused_origin));
  };
  definition.page_load = [&](platform::LoadPhase phase, std::string_view url) {
    window_loads.push_back((phase == platform::LoadPhase::started ? "started " : "finished ") + std::string(url));
  };
  backend.manifest.start_windows.push_back(definition);
  // Ends once the last page has finished loading (its report came before).
  backend.reports_to_end = 0;
  backend.on_page_load = [&](platform::App& app, const PageLoad& load) {
    if (load.phase == platform::LoadPhase::finished && load.url.ends_with("/next.html"))
      after(300, [&app] { app.exit(0); });
  };

  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out) << ::testing::PrintToString(judged);
  EXPECT_EQ(judged, (std::vector<std::string>{"pelikent://app/start.html", "mailto:someone@example.com",
                                              refused_origin + "/outside.html", allowed_origin + "/next.html"}));
  // The frame was never put to the hook, and loaded although its address is one the hook refuses.
  EXPECT_EQ(command_names(backend.calls), (std::vector<std::string>{"framed", "still-here", "still-here", "report"}));
  EXPECT_EQ(backend.reports, std::vector<std::string>{"\"" + allowed_origin + "/next.html\""});
  // Refused navigations report no page load; the window's own hook sees what the application's sees.
  const std::vector<std::string> expected_loads{
      "started pelikent://app/start.html", "finished pelikent://app/start.html",
      "started " + allowed_origin + "/next.html", "finished " + allowed_origin + "/next.html"};
  EXPECT_EQ(window_loads, expected_loads);
  std::vector<std::string> application_loads;
  for (const PageLoad& load : backend.page_loads) {
    EXPECT_EQ(load.label, "main");
    application_loads.push_back((load.phase == platform::LoadPhase::started ? "started " : "finished ") + load.url);
  }
  EXPECT_EQ(application_loads, expected_loads);
}

// A refused start address is not loaded at all: the hook is asked before
// anything is shown, and no page load is reported.
TEST(NavigationHook, RefusedStartAddressShowsNothing) {
  BackendRun backend;
  std::vector<std::string> judged;
  auto definition = BackendRun::window("main", "mailto:first@example.com");
  platform::App* running = nullptr;
  definition.navigation = [&](std::string_view url) {
    judged.emplace_back(url);
    // Long enough for a load report that should not come to arrive.
    after(500, [&running] {
      if (running != nullptr) running->exit(0);
    });
    return false;
  };
  backend.manifest.start_windows.push_back(definition);
  backend.setup = [&](platform::App& app) -> platform::Result<> {
    running = &app;
    // A busy machine can take seconds to start the web process.
    after(15000, [&app] { app.exit(0); });
    return {};
  };

  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  EXPECT_EQ(judged, std::vector<std::string>{"mailto:first@example.com"});
  EXPECT_TRUE(backend.page_loads.empty());
}

// An address that cannot be reached still ends its load: the page-load
// hook hears started and finished (the splash handover relies on it).
TEST(PageLoads, UnreachableAddressStillFinishes) {
  BackendRun backend;
  // A port that was free a moment ago and is closed now.
  const std::string address = std::make_unique<TestServer>()->origin() + "/login";
  auto definition = BackendRun::window("main", address);
  definition.navigation = [](std::string_view) { return true; };
  backend.manifest.start_windows.push_back(definition);
  backend.reports_to_end = 0;
  backend.on_page_load = [](platform::App& app, const PageLoad& load) {
    if (load.phase == platform::LoadPhase::finished) after(500, [&app] { app.exit(0); });
  };

  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out);
  ASSERT_GE(backend.page_loads.size(), 2u);
  EXPECT_EQ(backend.page_loads[0].phase, platform::LoadPhase::started);
  EXPECT_EQ(backend.page_loads[0].url, address);
  EXPECT_EQ(backend.page_loads[1].phase, platform::LoadPhase::finished);
  EXPECT_EQ(backend.page_loads[1].url, address);
}

}  // namespace
}  // namespace pelikent::testing
