// The command bridge through the real engine: a page calls, the test's
// command handler answers, the page reports what its promises gave.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "backend_run.hpp"
#include "bridge_key.hpp"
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
  results.oddName = await settle(call('core:x|y z/ü', {}));
  results.publicApi = await settle(window.__PELIKENT__.core.invoke('echo', { via: 'public' }));
  await report(results);
})();
</script>)js";

const std::string expected_results =
    R"({"echo":{"value":{"a":1,"text":"çığ \"q\" \n"}},"noArgs":{"value":{}},"failure":{"error":"nope"},)"
    R"("unknown":{"error":"unknown command: nope"},"oddName":{"value":"core:x|y z/ü"},)"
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
    case Served::local: backend.add_page("/calls.html", calls_page); break;
    case Served::http: server = std::make_unique<TestServer>(); break;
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
  backend.commands["core:x|y z/ü"] = [](platform::App&, const RecordedCall& call) {
    return platform::Reply{true, "\"" + call.command + "\""};
  };
  backend.manifest.start_windows.push_back(BackendRun::window("caller", url));

  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out) << "no report; commands seen: "
                                  << ::testing::PrintToString(command_names(backend.calls));
  ASSERT_EQ(backend.reports.size(), 1u);
  EXPECT_EQ(backend.reports[0], expected_results);

  ASSERT_EQ(command_names(backend.calls),
            (std::vector<std::string>{"echo", "echo", "fail", "nope", "core:x|y z/ü", "echo", "report"}));
  EXPECT_EQ(backend.calls[0].args, R"({"a":1,"text":"çığ \"q\" \n"})");
  EXPECT_EQ(backend.calls[1].args, "{}");
  const std::string expected_caller =
      "window=caller webview=caller origin=" + origin + " local=" + (GetParam().served == Served::local ? "yes" : "no");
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
// GET requests never reach the command handler: without the web process's
// ticket they never leave the web process; with one (as if the page had
// learnt the key) the bridge refuses them.
TEST(BridgeRefusals, RequestsWithoutOriginOrNotPostNeverReachTheHandler) {
  BackendRun backend;
  TestServer server;
  server.add("/refusals.html", std::string("<!doctype html><script>") + page_helpers + R"js(
const key = ')js" + gtk::bridge_call_key() +
                                   R"js(';
// With a claim the web process lets through: only the bridge can refuse them.
const ticket = () => '?units=2&ticket=' + window.__PELIKENT_BRIDGE_TICKET__(key);
const image = (address) => new Promise((resolve) => {
  const loading = new Image();
  loading.onload = () => resolve('loaded');
  loading.onerror = () => resolve('error');
  loading.src = address;
});
(async () => {
  const results = {};
  results.noCors = await settle(fetch('pelikent-ipc://app/echo' + ticket(), { method: 'POST', mode: 'no-cors', body: '{}' })
      .then((response) => response.type));
  results.get = await settle(fetch('pelikent-ipc://app/echo' + ticket()).then((response) => response.status));
  results.image = await image('pelikent-ipc://app/echo' + ticket());
  results.withoutTicket = {
    noCors: await settle(fetch('pelikent-ipc://app/echo', { method: 'POST', mode: 'no-cors', body: '{}' })
        .then((response) => response.type)),
    get: await settle(fetch('pelikent-ipc://app/echo').then((response) => response.status)),
    image: await image('pelikent-ipc://app/echo'),
  };
  await report(results);
})();
</script>)js");
  backend.manifest.start_windows.push_back(BackendRun::window("w", server.origin() + "/refusals.html"));

  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_EQ(backend.reports.size(), 1u);
  EXPECT_EQ(backend.reports[0], R"({"noCors":{"value":"opaque"},"get":{"value":405},"image":"error",)"
                                R"("withoutTicket":{"noCors":{"error":"TypeError: Load failed"},)"
                                R"("get":{"error":"TypeError: Load failed"},"image":"error"}})");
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

// A page's own posts to the bridge address, whatever their body, are
// refused without their bodies being read (a Blob body read through the
// engine takes the whole program down), and the page's bridge goes on.
// Without the web process's ticket they never leave the web process; with
// a ticket but a wrong key in the header the bridge refuses them unread.
TEST(BridgeRefusals, APagesOwnPostsAreRefusedUnread) {
  BackendRun backend;
  backend.add_page("/own-posts.html", std::string("<!doctype html><meta charset=utf-8><script>") + page_helpers +
                                          R"js(
(async () => {
  const form = new FormData();
  form.append('data', new Blob(['{"name":"a.txt","data":"YQ=="}'], { type: 'application/json' }), 'a.json');
  const bodies = {
    blob: new Blob(['{"name":"a.txt","data":"YQ=="}']),
    typedBlob: new Blob(['{}'], { type: 'text/plain;charset=UTF-8' }),
    formWithBlob: form,
    bytes: new TextEncoder().encode('{}'),
    params: new URLSearchParams('a=1'),
    text: '{"name":"a.txt","data":"YQ=="}',
  };
  const results = {};
  const units = (body) => (typeof body === 'string' ? body.length : 30);
  const post = (query, body, headers) => fetch('pelikent-ipc://app/echo?units=' + units(body) + query,
                                               { method: 'POST', body, headers })
      .then(async (response) => response.status + ' ' + await response.text(), (error) => 'failed ' + error);
  const key = ')js" + gtk::bridge_call_key() +
                                          R"js(';
  for (const [name, body] of Object.entries(bodies)) {
    const headers = name === 'text' ? { 'X-Pelikent-Bridge-Key': '0123456789abcdef0123456789abcdef' } : {};
    results[name] = await post('', body, headers);
    results[name + 'Ticketed'] = await post('&ticket=' + window.__PELIKENT_BRIDGE_TICKET__(key), body, headers);
  }
  // Tickets for anything but the key, a made-up one, and one used already.
  results.ticketForAWrongKey = window.__PELIKENT_BRIDGE_TICKET__('0123456789abcdef0123456789abcdef');
  results.madeUpTicket = await post('&ticket=0123456789abcdef0123456789abcdef', '{}',
                                    { 'X-Pelikent-Bridge-Key': key });
  const once = '&ticket=' + window.__PELIKENT_BRIDGE_TICKET__(key);
  results.ticketFirstUse = await post(once, '{"n":1}', { 'X-Pelikent-Bridge-Key': key });
  results.ticketSecondUse = await post(once, '{"n":2}', { 'X-Pelikent-Bridge-Key': key });
  results.after = await settle(call('echo', { still: 'here' }));
  await report(results);
})();
</script>)js");
  backend.manifest.start_windows.push_back(BackendRun::window("w", "own-posts.html"));

  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out);
  const std::string refused = R"(403 \"bridge calls come through the page's bridge only\")";
  const std::string not_sent = "failed TypeError: Load failed";
  std::string expected = "{";
  for (const char* name : {"blob", "typedBlob", "formWithBlob", "bytes", "params", "text"}) {
    expected += std::string("\"") + name + "\":\"" + not_sent + "\",";
    expected += std::string("\"") + name + "Ticketed\":\"" + refused + "\",";
  }
  expected += R"("ticketForAWrongKey":"","madeUpTicket":"failed TypeError: Load failed",)";
  expected += R"("ticketFirstUse":"200 {\"n\":1}","ticketSecondUse":"failed TypeError: Load failed",)";
  expected += R"("after":{"value":{"still":"here"}}})";
  ASSERT_EQ(backend.reports.size(), 1u);
  EXPECT_EQ(backend.reports[0], expected);
  EXPECT_EQ(command_names(backend.calls), (std::vector<std::string>{"echo", "echo", "report"}));
}

// The key stays in the bridge script: a page that hooks every road into it
// (getters on Object.prototype for every fetch option, Promise.prototype's
// then and constructor, whatever Response it is handed) learns nothing of it,
// though the hooks see the bridge's own fetches go by.
TEST(BridgeKey, NoPageScriptCanLearnIt) {
  BackendRun backend;
  backend.add_page("/hooks.html", std::string("<!doctype html><meta charset=utf-8><script>") + R"js(
const harvest = [];
const describe = (value, depth = 0) => {
  if (value === null || typeof value !== 'object' || depth > 3) return String(value).slice(0, 100);
  const parts = [];
  if (value instanceof Response) parts.push('response ' + value.url + ' ' + [...value.headers].join(';'));
  if (value instanceof Request) parts.push('request ' + value.url + ' ' + [...value.headers].join(';'));
  if (value instanceof Headers) parts.push('headers ' + [...value].join(';'));
  for (const key of Reflect.ownKeys(value)) {
    const own = Object.getOwnPropertyDescriptor(value, key);
    if (typeof key === 'string' && own && 'value' in own) parts.push(key + '=' + describe(own.value, depth + 1));
  }
  return '{' + parts.join(',') + '}';
};
let taking = false;
const take = (value) => {
  if (taking) return;
  taking = true;
  try { harvest.push(describe(value)); } catch (error) { harvest.push('error ' + error); }
  taking = false;
};
for (const name of ['body', 'cache', 'credentials', 'headers', 'integrity', 'keepalive', 'method', 'mode',
                    'priority', 'redirect', 'referrer', 'referrerPolicy', 'signal', 'window', 'duplex',
                    'X-Pelikent-Bridge-Key', 'x-pelikent-bridge-key'])
  Object.defineProperty(Object.prototype, name, { configurable: true, get() { take(this); return undefined; } });
const then = Promise.prototype.then;
Promise.prototype.then = function (fulfilled, rejected) {
  return then.call(this, (value) => { take(value); return fulfilled ? fulfilled(value) : value; }, rejected);
};
let watching = false;
Object.defineProperty(Promise.prototype, 'constructor', { configurable: true, get() {
  // then() itself asks for the constructor.
  if (!watching) {
    watching = true;
    then.call(this, take, take);
    watching = false;
  }
  return Promise;
} });
</script><script>)js" + page_helpers + R"js(
(async () => {
  await call('echo', { a: 1 });
  await call('echo', { text: 'x'.repeat(5 * 1024 * 1024) });
  await report(harvest.join('\n'));
})();
</script>)js");
  backend.manifest.start_windows.push_back(BackendRun::window("w", "hooks.html"));

  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out);
  ASSERT_EQ(backend.reports.size(), 1u);
  const std::string& harvest = backend.reports[0];
  // The hooks ran (they saw what the calls gave the page), and the bridge's
  // own steps no longer pass through them: not even its responses.
  EXPECT_NE(harvest.find("{a=1}"), std::string::npos) << "the hooks should have seen the calls' values";
  EXPECT_EQ(harvest.find("response pelikent-ipc://"), std::string::npos) << harvest.substr(0, 2000);
  EXPECT_EQ(harvest.find(gtk::bridge_call_key()), std::string::npos) << harvest.substr(0, 2000);
  EXPECT_EQ(gtk::bridge_call_key().size(), 32u);
}

TEST(BridgeKey, OnlyTheWholeKeyCounts) {
  const std::string key = gtk::bridge_call_key();
  EXPECT_TRUE(gtk::is_bridge_call_key(key.c_str()));
  for (const std::string& other : {std::string(), key.substr(0, 31), key + "0", std::string(32, '0'),
                                   key.substr(0, 31) + (key.back() == 'a' ? 'b' : 'a')})
    EXPECT_FALSE(gtk::is_bridge_call_key(other.c_str())) << other;
  EXPECT_FALSE(gtk::is_bridge_call_key(nullptr));
}

// A frame of another origin calls with its own origin, in its window.
TEST(BridgeCallers, FrameCallsWithItsOwnOrigin) {
  BackendRun backend;
  TestServer server;
  server.add("/inner.html", std::string("<!doctype html><script>") + page_helpers +
                                "call('echo', { from: 'remote frame' }).then(() => report('inner'));</script>");
  backend.add_page("/outer.html", std::string("<!doctype html><script>") + page_helpers + "</script><iframe src='" +
                                      server.origin() +
                                      "/inner.html'></iframe>"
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
