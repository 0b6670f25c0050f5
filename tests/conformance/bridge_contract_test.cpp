// The page side of the bridge as every backend must keep it: what invoke
// sends, how it resolves and rejects, who the Caller is, and the page loads
// the hooks hear of, all under the origin the backend itself declares.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "seam_run.hpp"

namespace pelikent::testing {
namespace {

// Each call's outcome by name, and the calls that reached the handler.
const char* const invoke_page = R"js(
const cyclic = {};
cyclic.self = cyclic;
const outcomes = {};
const attempts = {
  object: () => call('echo', { a: 1, b: 'İ' }),
  none: () => call('echo'),
  null: () => call('echo', null),
  function: () => call('echo', () => 1),
  failing: () => call('fail', {}),
  unknown: () => call('no_such_command', {}),
  cyclic: () => call('echo', cyclic),
  empty: () => call('empty', {}),
};
(async () => {
  for (const [name, attempt] of Object.entries(attempts)) {
    outcomes[name] = await attempt().then((value) => ({ value }),
        (error) => ({ error: error instanceof Error ? error.name : error }));
  }
  report(outcomes);
})();
)js";

TEST(BridgeContract, InvokeSendsTheRecordAndSettlesWithTheParsedReply) {
  SeamRun run;
  run.add_page("/invoke.html",
               std::string("<!doctype html><meta charset=utf-8><script>") + page_helpers + invoke_page + "</script>");
  run.manifest.start_windows.push_back(SeamRun::window("w", "invoke.html"));
  run.commands["empty"] = [](platform::App&, const RecordedCall&) -> std::optional<platform::Reply> {
    return platform::Reply{true, ""};
  };

  const auto status = run.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(run.timed_out) << ::testing::PrintToString(command_names(run.calls));
  ASSERT_EQ(run.reports.size(), 1u);
  EXPECT_EQ(run.reports[0], R"({"object":{"value":{"a":1,"b":"İ"}},"none":{"value":{}},"null":{"value":{}},)"
                            R"("function":{"value":{}},"failing":{"error":"nope"},)"
                            R"("unknown":{"error":"unknown command: no_such_command"},"cyclic":{"error":"TypeError"},)"
                            R"("empty":{"value":null}})");

  // The cyclic record never left the page; the rest came in order, as sent.
  std::vector<std::string> seen;
  for (const RecordedCall& call : run.calls) seen.push_back(call.command + " " + call.args);
  EXPECT_EQ(seen, (std::vector<std::string>{R"(echo {"a":1,"b":"İ"})", "echo {}", "echo {}", "echo {}", "fail {}",
                                            "no_such_command {}", "empty {}",
                                            R"(report {"object":{"value":{"a":1,"b":"İ"}},"none":{"value":{}},)"
                                            R"("null":{"value":{}},"function":{"value":{}},"failing":{"error":)"
                                            R"("nope"},"unknown":{"error":"unknown command: no_such_command"},)"
                                            R"("cyclic":{"error":"TypeError"},"empty":{"value":null}})"}));
  for (const RecordedCall& call : run.calls) EXPECT_EQ(call.thread, run.ui_thread) << call.command;
}

// A local page's calls come from the window that shows it, under the
// origin the backend declares, and count as local; its loads are reported
// at the address the backend gives the page under that origin.
TEST(BridgeContract, LocalPageCallsUnderTheDeclaredOriginAndLoadsReportInOrder) {
  SeamRun run;
  run.add_page("/caller.html", std::string("<!doctype html><script>") + page_helpers +
                                   "addEventListener('load', () => report(location.pathname));</script>");
  std::vector<std::string> hooks;
  auto definition = SeamRun::window("yerel", "caller.html");
  definition.page_load = [&hooks](platform::LoadPhase phase, std::string_view url) {
    hooks.push_back(std::string("window ") + (phase == platform::LoadPhase::started ? "started " : "finished ") +
                    std::string(url));
  };
  run.manifest.start_windows.push_back(definition);
  std::optional<platform::LocalOrigin> declared;
  run.setup = [&declared](platform::App& app) -> platform::Result<> {
    declared = app.local_origin();
    return {};
  };
  // The page reports at its load event; the run ends once the report has
  // come and the hooks have heard of the finished load, in either order.
  bool finished = false;
  const auto end_when_both = [&run, &finished](platform::App& app) {
    if (finished && !run.reports.empty()) app.exit(0);
  };
  run.on_page_load = [&](platform::App& app, const PageLoad& load) {
    hooks.push_back(load.label + (load.phase == platform::LoadPhase::started ? " started " : " finished ") + load.url);
    finished = finished || load.phase == platform::LoadPhase::finished;
    end_when_both(app);
  };
  run.commands["report"] = [&](platform::App& app, const RecordedCall& call) -> std::optional<platform::Reply> {
    run.reports.push_back(call.args);
    end_when_both(app);
    return platform::Reply{true, "null"};
  };

  const auto status = run.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(run.timed_out) << ::testing::PrintToString(hooks);
  ASSERT_TRUE(declared.has_value());
  EXPECT_FALSE(declared->pages.empty());
  EXPECT_FALSE(declared->pages.ends_with("/")) << declared->pages;

  ASSERT_EQ(run.reports, std::vector<std::string>{R"("/caller.html")"});
  ASSERT_FALSE(run.calls.empty());
  const platform::Caller expected{
      .window_label = "yerel", .webview_label = "yerel", .origin = declared->pages, .local = true};
  EXPECT_EQ(describe(run.calls[0].caller), describe(expected));

  const std::string address = declared->page_address("caller.html");
  EXPECT_EQ(hooks, (std::vector<std::string>{"window started " + address, "yerel started " + address,
                                             "window finished " + address, "yerel finished " + address}));
}

}  // namespace
}  // namespace pelikent::testing
