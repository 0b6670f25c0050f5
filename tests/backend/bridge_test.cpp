// The command bridge through the real engine: a page calls, the test's
// command handler answers, the page reports what its promises gave.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "backend_run.hpp"
#include "test_server.hpp"

namespace pelikent::testing {
namespace {

const std::string calls_page = std::string("<!doctype html><meta charset=utf-8><script>") + page_helpers + R"js(
(async () => {
  const results = {};
  results.echo = await settle(call('echo', { a: 1, text: 'çığ "q" \n' }));
  results.noArgs = await settle(call('echo'));
  results.failure = await settle(call('fail', {}));
  results.unknown = await settle(call('nope', {}));
  results.oddName = await settle(call('plugin:x|y z/ü', {}));
  results.publicApi = await settle(window.__PELIKENT__.core.invoke('echo', { via: 'public' }));
  await report(results);
})();
</script>)js";

const std::string expected_results =
    R"({"echo":{"value":{"a":1,"text":"çığ \"q\" \n"}},"noArgs":{"value":{}},"failure":{"error":"nope"},)"
    R"("unknown":{"error":"unknown command: nope"},"oddName":{"value":"plugin:x|y z/ü"},)"
    R"("publicApi":{"value":{"via":"public"}}})";

enum class Served { local, http, https };

struct BridgeCase {
  const char* name;
  Served served;
};

void PrintTo(const BridgeCase& c, std::ostream* out) { *out << c.name; }

class BridgeCalls : public ::testing::TestWithParam<BridgeCase> {};

TEST_P(BridgeCalls, RoundTripsWithTheEngineGivenCaller) {
  BackendRun backend;
  std::unique_ptr<TestServer> server;
  std::string url = "calls.html";
  std::string origin = "pelikent://app";
  switch (GetParam().served) {
    case Served::local:
      backend.add_page("/calls.html", calls_page);
      break;
    case Served::http:
      server = std::make_unique<TestServer>();
      break;
    case Served::https:
      if (std::string(PELIKENT_TEST_TRUSTED_CERT) != PELIKENT_FIXTURE_CERT)
        GTEST_SKIP() << "configure with -DPELIKENT_TEST_TRUSTED_CERT=" PELIKENT_FIXTURE_CERT " for the https case";
      server = std::make_unique<TestServer>(PELIKENT_FIXTURE_CERT, PELIKENT_FIXTURE_KEY);
      break;
  }
  if (server) {
    server->add("/calls.html", calls_page);
    origin = server->origin();
    url = origin + "/calls.html";
  }
  backend.commands["plugin:x|y z/ü"] = [](platform::App&, const RecordedCall& call) {
    return platform::Reply{true, "\"" + call.command + "\""};
  };
  backend.manifest.start_windows.push_back(BackendRun::window("caller", url));

  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out) << "no report; commands seen: " << ::testing::PrintToString(command_names(backend.calls));
  ASSERT_EQ(backend.reports.size(), 1u);
  EXPECT_EQ(backend.reports[0], expected_results);

  ASSERT_EQ(command_names(backend.calls),
            (std::vector<std::string>{"echo", "echo", "fail", "nope", "plugin:x|y z/ü", "echo", "report"}));
  EXPECT_EQ(backend.calls[0].args, R"({"a":1,"text":"çığ \"q\" \n"})");
  EXPECT_EQ(backend.calls[1].args, "{}");
  const std::string expected_caller = "window=caller webview=caller origin=" + origin +
                                      " local=" + (GetParam().served == Served::local ? "yes" : "no");
  for (const RecordedCall& call : backend.calls) {
    EXPECT_EQ(describe(call.caller), expected_caller) << call.command;
    EXPECT_EQ(call.thread, backend.ui_thread) << call.command;
  }
}

INSTANTIATE_TEST_SUITE_P(FromEveryKindOfPage, BridgeCalls,
                         ::testing::Values(BridgeCase{"local", Served::local}, BridgeCase{"http", Served::http},
                                           BridgeCase{"https", Served::https}),
                         [](const auto& info) { return std::string(info.param.name); });

// Requests the engine sends without an Origin (no-cors fetch, image) and
// GET requests never reach the command handler.
TEST(BridgeRefusals, RequestsWithoutOriginOrNotPostNeverReachTheHandler) {
  BackendRun backend;
  TestServer server;
  server.add("/refusals.html", std::string("<!doctype html><script>") + page_helpers + R"js(
(async () => {
  const results = {};
  results.noCors = await settle(fetch('pelikent-ipc://app/echo', { method: 'POST', mode: 'no-cors', body: '{}' })
      .then((response) => response.type));
  results.get = await settle(fetch('pelikent-ipc://app/echo').then((response) => response.status));
  results.image = await new Promise((resolve) => {
    const image = new Image();
    image.onload = () => resolve('loaded');
    image.onerror = () => resolve('error');
    image.src = 'pelikent-ipc://app/echo';
  });
  await report(results);
})();
</script>)js");
  backend.manifest.start_windows.push_back(BackendRun::window("w", server.origin() + "/refusals.html"));

  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_EQ(backend.reports.size(), 1u);
  EXPECT_EQ(backend.reports[0], R"({"noCors":{"value":"opaque"},"get":{"value":405},"image":"error"})");
  EXPECT_EQ(command_names(backend.calls), std::vector<std::string>{"report"});
}

// A fetch that the page's own policy blocks rejects the call's promise.
TEST(BridgeRefusals, BlockedFetchRejectsThePromise) {
  BackendRun backend;
  TestServer server;
  // The page cannot report over the bridge: it tells its verdict by going
  // to another page of its server, which the test sees as a page load.
  server.add("/strict.html", ServedPage{.body = std::string("<!doctype html><script>") + page_helpers + R"js(
(async () => {
  const result = await settle(call('echo', {}));
  location.href = '/verdict.html?' + ('error' in result ? 'rejected' : 'resolved');
})();
</script>)js",
                                        .headers = {{"Content-Security-Policy", "connect-src 'self'"}}});
  server.add("/verdict.html", "<!doctype html>verdict");
  backend.manifest.start_windows.push_back(BackendRun::window("strict", server.origin() + "/strict.html"));
  const std::string verdict = server.origin() + "/verdict.html";
  backend.on_page_load = [&backend, verdict](platform::App& app, const PageLoad& load) {
    if (load.phase != platform::LoadPhase::finished || !load.url.starts_with(verdict)) return;
    backend.reports.push_back(load.url.substr(load.url.find('?') + 1));
    app.exit(0);
  };

  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out);
  EXPECT_EQ(backend.reports, std::vector<std::string>{"rejected"});
  EXPECT_TRUE(backend.calls.empty());
}

// A frame of another origin calls with its own origin, in its window.
TEST(BridgeCallers, FrameCallsWithItsOwnOrigin) {
  BackendRun backend;
  TestServer server;
  server.add("/inner.html", std::string("<!doctype html><script>") + page_helpers +
                                "call('echo', { from: 'remote frame' }).then(() => report('inner'));</script>");
  backend.add_page("/outer.html", std::string("<!doctype html><script>") + page_helpers +
                                      "</script><iframe src='" + server.origin() + "/inner.html'></iframe>"
                                      "<iframe srcdoc=\"<script>window.__PELIKENT_INTERNALS__.invoke('echo', "
                                      "{from: 'srcdoc frame'}).then(() => window.__PELIKENT_INTERNALS__.invoke("
                                      "'report', 'srcdoc'))</script>\"></iframe>");
  backend.manifest.start_windows.push_back(BackendRun::window("outer", "outer.html"));
  backend.reports_to_end = 2;

  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out);
  std::map<std::string, std::string> caller_of;
  for (const RecordedCall& call : backend.calls)
    if (call.command == "echo") caller_of[call.args] = describe(call.caller);
  EXPECT_EQ(caller_of[R"({"from":"remote frame"})"],
            "window=outer webview=outer origin=" + server.origin() + " local=no");
  EXPECT_EQ(caller_of[R"({"from":"srcdoc frame"})"], "window=outer webview=outer origin=pelikent://app local=yes");
}

// A large argument record arrives whole.
TEST(BridgeCalls, LargeArgumentRecordArrivesWhole) {
  BackendRun backend;
  backend.add_page("/large.html", std::string("<!doctype html><meta charset=utf-8><script>") + page_helpers + R"js(
(async () => {
  let text = '';
  for (let i = 0; text.length < 8 * 1024 * 1024; ++i) text += String(i % 10) + 'çı';
  await call('echo', { text });
  await report({ length: text.length });
})();
</script>)js");
  backend.manifest.start_windows.push_back(BackendRun::window("w", "large.html"));

  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_EQ(backend.reports.size(), 1u);
  ASSERT_EQ(backend.calls.size(), 2u);
  const std::string& args = backend.calls[0].args;
  ASSERT_TRUE(args.starts_with(R"({"text":"0çı1çı2çı)")) << args.substr(0, 40);
  ASSERT_TRUE(args.ends_with("\"}"));
  // Characters in the page: 3 per step (digit, ç, ı); bytes here: 1 + 2 + 2.
  const std::size_t characters = std::stoul(backend.reports[0].substr(10));
  EXPECT_EQ(args.size(), std::string(R"({"text":""})").size() + characters / 3 * 5);
}

// Records that go in parts: two at once from one page, each arriving whole
// and apart; a surrogate pair on the border of two parts stays whole; a
// record of exactly one part's length and one just over it.
TEST(BridgeCalls, RecordsInPartsArriveWholeEvenSideBySide) {
  BackendRun backend;
  backend.add_page("/parts.html", std::string("<!doctype html><meta charset=utf-8><script>") + page_helpers + R"js(
(async () => {
  const part = 2 * 1024 * 1024;
  const prefix = '{"text":"'.length;
  // The pair's first unit is the last unit of the first part.
  const pairs = 'a'.repeat(part - 1 - prefix) + '😀'.repeat(3) + 'çğ'.repeat(part) + 'son';
  const plain = 'b'.repeat(3 * part + 17);
  const exact = 'c'.repeat(part - prefix - 2);  // the whole body is one part long
  const over = 'd'.repeat(part - prefix - 1);
  await Promise.all([call('first', { text: pairs }), call('second', { text: plain })]);
  await call('exact', { text: exact });
  await call('over', { text: over });
  await report(null);
})();
</script>)js");
  for (const char* command : {"first", "second", "exact", "over"})
    backend.commands[command] = [](platform::App&, const RecordedCall&) { return platform::Reply{true, "null"}; };
  backend.manifest.start_windows.push_back(BackendRun::window("w", "parts.html"));

  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out);
  std::map<std::string, std::string> args_of;
  for (const RecordedCall& call : backend.calls) args_of[call.command] = call.args;
  const std::size_t part = 2 * 1024 * 1024;
  const std::string prefix = R"({"text":")", suffix = R"("})";
  std::string pairs = std::string(part - 1 - prefix.size(), 'a');
  for (int i = 0; i < 3; ++i) pairs += "😀";
  for (std::size_t i = 0; i < part; ++i) pairs += "çğ";
  pairs += "son";
  EXPECT_TRUE(args_of["first"] == prefix + pairs + suffix) << args_of["first"].size() << " bytes";
  EXPECT_TRUE(args_of["second"] == prefix + std::string(3 * part + 17, 'b') + suffix) << args_of["second"].size();
  EXPECT_EQ(args_of["exact"].size(), part);
  EXPECT_TRUE(args_of["exact"] == prefix + std::string(part - prefix.size() - 2, 'c') + suffix);
  EXPECT_EQ(args_of["over"].size(), part + 1);
  EXPECT_TRUE(args_of["over"] == prefix + std::string(part - prefix.size() - 1, 'd') + suffix);
}

}  // namespace
}  // namespace pelikent::testing
