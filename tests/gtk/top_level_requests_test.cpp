// Top-level navigations are decided before their requests leave: a refused
// address is never requested from its server, whatever road the page takes
// to it (link, scripted location change, a redirect of an allowed page, a
// form post, a frame's form post), and every refused address is put to the
// hook once, also when a second navigation starts while the first is being
// decided. Frames and allowed redirects load as before. This rests on the
// order in which WebKit sets the page's address and sends its requests
// (web_process/navigation_extension.cpp): these tests pin it.
#include <gtest/gtest.h>

#include <algorithm>

#include "backend_run.hpp"
#include "test_server.hpp"

namespace pelikent::testing {
namespace {

// The page waits until the hook has seen an address, then shows it is still
// there. A call in flight when a navigation starts is cancelled with the
// document's other loads (WebKit stops them when a navigation passes its
// policy), so it is asked again.
const char* const step_helpers = R"js(
const seen = async (address) => {
  while (!(await call('seen', { address }).catch(() => false))) await pause(20);
};
const stillHere = (after) => call('still-here', { after });
)js";

TEST(TopLevelRequests, RefusedAddressesAreNeverRequestedAndEachReachesTheHookOnce) {
  BackendRun backend;
  TestServer server;
  const std::string allowed = server.origin("localhost");
  const std::string refused = server.origin("127.0.0.1");  // refused by this test's hook
  auto script_page = [](const std::string& body) {
    return std::string("<!doctype html><script>") + page_helpers + "</script>" + body;
  };
  server.add("/framed.html", script_page("<script>call('framed', {});</script>"));
  server.add("/redirect",
             ServedPage{.status = 302, .body = "", .headers = {{"Location", refused + "/redirect-target"}}});
  server.add("/r1", ServedPage{.status = 302, .body = "", .headers = {{"Location", allowed + "/r2"}}});
  server.add("/r2", ServedPage{.status = 301, .body = "", .headers = {{"Location", allowed + "/next.html"}}});
  server.add("/next.html", script_page("<script>report(location.href);</script>"));
  server.add("/start.html", script_page(R"html(
<a id="link" href=")html" + refused + R"html(/link">out</a>
<form id="post" method="post" action=")html" +
                                        refused + R"html(/form"><input name="secret" value="1"></form>
<iframe src=")html" + refused + R"html(/framed.html"></iframe>
<iframe id="framed-form" srcdoc="<form method=post action=')html" +
                                        refused + R"html(/frame-form'><input name=secret value=2></form>"></iframe>
<script>)html" + step_helpers + R"html(
addEventListener('load', async () => {
  document.getElementById('link').click();
  await seen(')html" + refused + R"html(/link');
  await stillHere('link');
  location.href = ')html" + refused + R"html(/location';
  await seen(')html" + refused + R"html(/location');
  await stillHere('location');
  location.href = '/redirect';
  await seen(')html" + refused + R"html(/redirect-target');
  await stillHere('redirect');
  document.getElementById('post').submit();
  await seen(')html" + refused + R"html(/form');
  await stillHere('form');
  // The hook starts the second while it decides the first.
  location.href = ')html" + refused + R"html(/first';
  await seen(')html" + refused + R"html(/second');
  await stillHere('two');
  document.getElementById('framed-form').contentDocument.forms[0].submit();
  await seen(')html" + refused + R"html(/frame-form');
  await stillHere('frame-form');
  location.href = '/r1';
});
</script>)html"));

  std::vector<std::string> judged;
  platform::App* running = nullptr;
  backend.commands["seen"] = [&](platform::App&, const RecordedCall& call) {
    const bool found = std::ranges::any_of(
        judged, [&](const std::string& address) { return call.args == "{\"address\":\"" + address + "\"}"; });
    return platform::Reply{true, found ? "true" : "false"};
  };
  for (const char* name : {"framed", "still-here"})
    backend.commands[name] = [](platform::App&, const RecordedCall&) { return platform::Reply{true, "null"}; };
  auto definition = BackendRun::window("main", allowed + "/start.html");
  definition.navigation = [&](std::string_view url) {
    judged.emplace_back(url);
    if (url == refused + "/first" && running != nullptr)
      (void)running->eval("main", "location.href = '" + refused + "/second';");
    return !url.starts_with(refused);
  };
  backend.manifest.start_windows.push_back(definition);
  backend.setup = [&](platform::App& app) -> platform::Result<> {
    running = &app;
    return {};
  };
  // Ends once the last page has finished loading (its report came before).
  backend.reports_to_end = 0;
  backend.on_page_load = [](platform::App& app, const PageLoad& load) {
    if (load.phase == platform::LoadPhase::finished && load.url.ends_with("/next.html"))
      after(300, [&app] { app.exit(0); });
  };

  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out) << ::testing::PrintToString(judged);
  EXPECT_EQ(judged, (std::vector<std::string>{allowed + "/start.html", refused + "/link", refused + "/location",
                                              allowed + "/redirect", refused + "/redirect-target", refused + "/form",
                                              refused + "/first", refused + "/second", refused + "/frame-form",
                                              allowed + "/r1", allowed + "/r2", allowed + "/next.html"}));
  // Nothing refused was asked of the server: no link, no redirect target, no form body.
  std::vector<std::string> requested = server.requested();
  std::ranges::sort(requested);
  EXPECT_EQ(requested,
            (std::vector<std::string>{"/framed.html", "/next.html", "/r1", "/r2", "/redirect", "/start.html"}));
  // The page stayed through every refusal; the frame of the refused host loaded in place.
  std::vector<std::string> steps;
  for (const RecordedCall& call : backend.calls)
    if (call.command == "still-here") steps.push_back(call.args);
  EXPECT_EQ(steps,
            (std::vector<std::string>{R"({"after":"link"})", R"({"after":"location"})", R"({"after":"redirect"})",
                                      R"({"after":"form"})", R"({"after":"two"})", R"({"after":"frame-form"})"}));
  EXPECT_EQ(std::ranges::count(command_names(backend.calls), "framed"), 1);
  EXPECT_EQ(backend.reports, std::vector<std::string>{"\"" + allowed + "/next.html\""});
  // Refused loads report nothing; the allowed redirects end on their last address.
  std::vector<std::string> loads;
  for (const PageLoad& load : backend.page_loads)
    loads.push_back((load.phase == platform::LoadPhase::started ? "started " : "finished ") + load.url);
  EXPECT_EQ(loads,
            (std::vector<std::string>{"started " + allowed + "/start.html", "finished " + allowed + "/start.html",
                                      "started " + allowed + "/next.html", "finished " + allowed + "/next.html"}));
}

// Only a window with a hook is judged: the same address loads in a window
// without one, and its requests are not put to the other window's hook.
TEST(TopLevelRequests, AWindowWithoutAHookLoadsWhatAnotherWindowsHookRefuses) {
  BackendRun backend;
  TestServer server;
  const std::string address = server.origin("127.0.0.1") + "/free.html";
  server.add("/free.html", std::string("<!doctype html><script>") + page_helpers + "report(location.href);</script>");
  std::vector<std::string> judged;
  auto judged_window = BackendRun::window("main", "start.html");
  judged_window.navigation = [&](std::string_view url) {
    judged.emplace_back(url);
    return url != address;
  };
  backend.add_page("/start.html", "<!doctype html>main");
  backend.manifest.start_windows.push_back(judged_window);
  backend.manifest.start_windows.push_back(BackendRun::window("free", address));
  // Ends once the free window has reported and the main window's page has loaded.
  backend.reports_to_end = 0;
  bool main_loaded = false;
  backend.on_page_load = [&](platform::App&, const PageLoad& load) {
    if (load.label == "main" && load.phase == platform::LoadPhase::finished) main_loaded = true;
  };
  backend.setup = [&](platform::App& app) -> platform::Result<> {
    every(50, [&] {
      if (!main_loaded || backend.reports.empty()) return false;
      app.exit(0);
      return true;
    });
    return {};
  };

  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out);
  EXPECT_EQ(backend.reports, std::vector<std::string>{"\"" + address + "\""});
  EXPECT_EQ(server.requested(), std::vector<std::string>{"/free.html"});
  EXPECT_EQ(judged, std::vector<std::string>{"pelikent://app/start.html"});
}

}  // namespace
}  // namespace pelikent::testing
