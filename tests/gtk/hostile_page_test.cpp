// A page of the panel's own origin, or a site framed in it, that replaces
// what the bridge script could touch (Promise's then, catch and finally, its
// constructor's species, getters on Object.prototype), calls the bridge
// through them, keeps every
// function it is handed and calls each with a 1000 MiB buffer, a 1 KB Blob
// and objects posing as texts. Nothing it kept may send a body: the shell
// sees only the page's own calls, the UI process's peak resident size does
// not move, the shell stays up and the page's next call works.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "backend_run.hpp"
#include "test_server.hpp"

namespace pelikent::testing {
namespace {

constexpr int buffer_mib = 1000;

// The page's work, in a page of the panel's origin or in a framed site;
// `own` says whether it is the panel's page (else the page that frames it
// measures, and the framed site reports only how its calls came out). What
// it found goes to `finish`.
std::string hostile_script(bool own, const std::string& finish) {
  return std::string(page_helpers) + R"js(
(async () => {
  const own = )js" +
         (own ? "true" : "false") + R"js(;
  const real = { apply: Reflect.apply, construct: Reflect.construct, define: Object.defineProperty,
                 descriptor: Object.getOwnPropertyDescriptor, Promise };
  const kept = [];
  const keep = (...values) => {
    for (const value of values) if (typeof value === 'function' && !kept.includes(value)) kept.push(value);
  };
  if (own) await call('measure', {});

  // Every method of Promise.prototype passes the call on, keeping what it is handed.
  for (const name of ['then', 'catch', 'finally']) {
    const original = Promise.prototype[name];
    real.define(Promise.prototype, name, { configurable: true, writable: true, value: function (...args) {
      keep(...args);
      return real.apply(original, this, args);
    } });
  }
  // A species of the page's own: every promise made for a then is its.
  function Species(executor) {
    keep(executor);
    return real.construct(real.Promise, [(resolve, reject) => { keep(resolve, reject); executor(resolve, reject); }],
                          new.target || Species);
  }
  Species.prototype = real.Promise.prototype;
  Species[Symbol.species] = Species;
  real.define(Promise.prototype, 'constructor', { configurable: true, writable: true, value: Species });
  real.define(Promise, Symbol.species, { configurable: true, get: () => Species });
  // Getters for what a call's steps could look up on their objects.
  for (const name of ['body', 'headers', 'method', 'next', 'units', 'left', 'done', 'fail', 'resolve', 'reject']) {
    real.define(Object.prototype, name, { configurable: true, get() { keep(this); return undefined; } });
  }

  const { textOfPieces } = window.__PELIKENT_INTERNALS__;
  const results = {};
  const outcome = (r) => (own ? r : ('error' in r ? 'refused' : 'went'));
  results.small = outcome(await settle(call('echo', { a: 'QQ==' })));
  let given = 0;
  results.pieces = outcome(await settle(call('echo', { data: textOfPieces(async () => (given++ < 2 ? 'QUJD' : null), 8) })));
  const parted = await settle(call('echo', { data: 'QUJD'.repeat(600000) }));
  results.parted = own && parted.value ? parted.value.data.length : outcome(parted);

  // Everything it kept, called with what poses as a body.
  const big = new Uint8Array()js" +
         std::to_string(buffer_mib) + R"js( * 1024 * 1024);
  big.fill(0x41);
  const posing = [big, big.buffer, new Blob([new Uint8Array(1024)]), { length: 4, toString: () => 'QQ==' },
                  new String('QQ=='), ['QQ==']];
  let tried = 0;
  for (const f of kept.slice()) {
    for (const p of posing) {
      tried += 1;
      try { f(p); } catch { /* refused */ }
      try { f(p, p); } catch { /* refused */ }
    }
  }
  await pause(1500);
  results.tried = tried > 0;
)js" + finish +
         R"js(
})();
)js";
}

std::string own_page() {
  return "<!doctype html><meta charset=utf-8><script>" + hostile_script(true, R"js(
  await call('measure', {});
  results.afterwards = await call('echo', { still: 'here' });
  await report(results);
)js") + "</script>";
}

std::string framed_site() {
  return "<!doctype html><script>" + hostile_script(false, "  parent.postMessage(JSON.stringify(results), '*');") +
         "</script>";
}

std::string framing_page(const std::string& frame_address) {
  return std::string("<!doctype html><meta charset=utf-8><script>") + page_helpers + R"js(
(async () => {
  await call('measure', {});
  const posted = new Promise((resolve) => addEventListener('message', (event) => resolve(JSON.parse(event.data))));
  const frame = document.createElement('iframe');
  frame.src = ')js" +
         frame_address + R"js(';
  document.body.append(frame);
  const results = await posted;
  await call('measure', {});
  results.afterwards = await call('echo', { still: 'here' });
  await report(results);
})();
</script>)js";
}

struct HostileCase {
  const char* name;
  bool framed;
  const char* expected;
  std::vector<std::string> commands;
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

class HostilePage : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostilePage, NothingItKeptSendsABodyTheUiProcessStaysAsItWasAndTheNextCallWorks) {
  const HostileCase& c = GetParam();
  BackendRun backend;
  TestServer server;
  if (c.framed) {
    server.add("/frame.html", framed_site());
    backend.add_page("/hostile.html", framing_page(server.origin() + "/frame.html"));
  } else {
    backend.add_page("/hostile.html", own_page());
  }
  std::vector<long> peaks;
  backend.commands["measure"] = [&](platform::App&, const RecordedCall&) {
    peaks.push_back(status_kib("VmHWM:"));
    return platform::Reply{true, "null"};
  };
  backend.manifest.start_windows.push_back(BackendRun::window("main", "hostile.html"));

  const auto status = backend.run(110);
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out);
  ASSERT_EQ(backend.reports.size(), 1u);
  EXPECT_EQ(backend.reports[0], c.expected);
  // Only the page's own calls reached the shell.
  std::vector<std::string> commands;
  for (const RecordedCall& call : backend.calls) commands.push_back(call.command);
  EXPECT_EQ(commands, c.commands);
  ASSERT_EQ(peaks.size(), 2u);
  const long growth_mib = (peaks[1] - peaks[0]) / 1024;
  std::cout << "UI process VmHWM: " << peaks[0] / 1024 << " MiB before, " << peaks[1] / 1024
            << " MiB after the page called what it kept with a " << buffer_mib << " MiB buffer (+" << growth_mib
            << " MiB)\n";
  EXPECT_LT(growth_mib, buffer_mib / 10);
}

INSTANTIATE_TEST_SUITE_P(
    OwnOriginAndFramed, HostilePage,
    ::testing::Values(
        HostileCase{"the_panels_own_page",
                    false,
                    R"({"small":{"value":{"a":"QQ=="}},"pieces":{"value":{"data":"QUJDQUJD"}},"parted":2400000,)"
                    R"("tried":true,"afterwards":{"still":"here"}})",
                    {"measure", "echo", "echo", "echo", "measure", "echo", "report"}},
        // The test's permission set lets the framed site call, too: its own
        // three calls reach the shell, and nothing else of it.
        HostileCase{"a_framed_site",
                    true,
                    R"({"small":"went","pieces":"went","parted":"went","tried":true,)"
                    R"("afterwards":{"still":"here"}})",
                    {"measure", "echo", "echo", "echo", "measure", "echo", "report"}}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelikent::testing
