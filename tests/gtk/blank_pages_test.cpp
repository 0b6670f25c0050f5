// about: pages in the main frame: never requested, so judged when they
// commit. One the window's hook refuses is left again for the page before
// it (back in the history; loaded again when the blank page replaced it),
// and reports no page load; a window without a hook shows it.
#include <gtest/gtest.h>

#include <algorithm>

#include "backend_run.hpp"
#include "test_server.hpp"

namespace pelikent::testing {
namespace {

// Reports each time it is shown; the first time it goes to about:blank,
// the second time it replaces itself with it.
const char* const blank_script = R"js(
addEventListener('pageshow', (event) => {
  const shown = Number(sessionStorage.getItem('shown') || 0) + 1;
  sessionStorage.setItem('shown', String(shown));
  report({ shown, href: location.href });
  if (shown === 1) setTimeout(() => { location.href = 'about:blank'; }, 300);
  if (shown === 2) setTimeout(() => { location.replace('about:blank'); }, 300);
});
)js";

TEST(BlankPages, ARefusedAboutBlankLeavesThePageBeforeItOnScreen) {
  BackendRun backend;
  TestServer server;
  const std::string page = server.origin("localhost") + "/sayfa.html";
  server.add("/sayfa.html", std::string("<!doctype html><script>") + page_helpers + blank_script + "</script>");
  std::vector<std::string> judged;
  auto definition = BackendRun::window("main", page);
  definition.navigation = [&](std::string_view url) {
    judged.emplace_back(url);
    return !url.starts_with("about:");
  };
  backend.manifest.start_windows.push_back(definition);
  backend.reports_to_end = 3;

  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out) << ::testing::PrintToString(judged) << ::testing::PrintToString(backend.reports);
  const std::string href = "\"href\":\"" + page + "\"";
  EXPECT_EQ(backend.reports, (std::vector<std::string>{"{\"shown\":1," + href + "}", "{\"shown\":2," + href + "}",
                                                       "{\"shown\":3," + href + "}"}));
  EXPECT_EQ(std::ranges::count(judged, "about:blank"), 2) << ::testing::PrintToString(judged);
  for (const PageLoad& load : backend.page_loads) EXPECT_EQ(load.url, page);
}

TEST(BlankPages, AWindowWithoutAHookShowsAboutBlank) {
  BackendRun backend;
  TestServer server;
  const std::string page = server.origin("localhost") + "/sayfa.html";
  server.add("/sayfa.html", std::string("<!doctype html><script>") + page_helpers + blank_script + "</script>");
  backend.manifest.start_windows.push_back(BackendRun::window("main", page));
  backend.reports_to_end = 0;
  backend.on_page_load = [](platform::App& app, const PageLoad& load) {
    if (load.phase == platform::LoadPhase::finished && load.url == "about:blank") after(300, [&app] { app.exit(0); });
  };

  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out);
  EXPECT_EQ(backend.reports, std::vector<std::string>{"{\"shown\":1,\"href\":\"" + page + "\"}"});
}

}  // namespace
}  // namespace pelikent::testing
