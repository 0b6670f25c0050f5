// A post to the bridge address that the bridge script did not make never
// leaves the web process: a framed site's 1000 MiB post, with no key or with
// the key alone (as if it had learnt it), costs the UI process nothing, and
// the page's own calls go on. Before, the engine copied the whole body into
// the UI process (150 → 2150 MiB) only for the bridge to refuse it unread.
#include <gtest/gtest.h>

#include <iostream>

#include "backend_run.hpp"
#include "bridge_key.hpp"
#include "test_server.hpp"

namespace pelikent::testing {
namespace {

constexpr int post_mib = 1000;

std::string framed_site() {
  return std::string(R"js(<!doctype html><script>
(async () => {
  const body = new Uint8Array()js") +
         std::to_string(post_mib) + R"js( * 1024 * 1024);
  body.fill(0x41);
  const post = (headers) => fetch('pelikent-ipc://app/save_download?units=4', { method: 'POST', body, headers })
      .then((response) => String(response.status), (error) => 'failed ' + error);
  const results = {};
  results.withoutKey = await post({});
  results.withTheKeyAlone = await post({ ')js" +
         std::string(gtk::bridge_key_header) + "': '" + gtk::bridge_call_key() + R"js(' });
  parent.postMessage(results, '*');
})();
</script>)js";
}

std::string panel_page(const std::string& frame_address) {
  return std::string("<!doctype html><meta charset=utf-8><script>") + page_helpers + R"js(
(async () => {
  await call('measure', {});
  const posted = new Promise((resolve) => addEventListener('message', (event) => resolve(event.data)));
  const frame = document.createElement('iframe');
  frame.src = ')js" +
         frame_address + R"js(';
  document.body.append(frame);
  const results = { frame: await posted };
  await call('measure', {});
  results.next_call = await settle(call('echo', { still: 'here' }));
  await report(results);
})();
</script>)js";
}

TEST(RefusedPosts, AGigabytePostWithoutTheBridgesTicketLeavesTheUiProcessAsItWas) {
  BackendRun backend;
  TestServer server;
  server.add("/frame.html", framed_site());
  backend.add_page("/panel.html", panel_page(server.origin() + "/frame.html"));
  std::vector<long> peaks;
  backend.commands["measure"] = [&](platform::App&, const RecordedCall&) {
    peaks.push_back(status_kib("VmHWM:"));
    return platform::Reply{true, "null"};
  };
  backend.commands["save_download"] = [&](platform::App&, const RecordedCall&) {
    return platform::Reply{true, "\"yazildi\""};
  };
  backend.manifest.start_windows.push_back(BackendRun::window("main", "panel.html"));

  const auto status = backend.run(110);
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out);
  ASSERT_EQ(backend.reports.size(), 1u);
  ASSERT_EQ(peaks.size(), 2u);
  EXPECT_EQ(backend.reports[0],
            R"({"frame":{"withoutKey":"failed TypeError: Load failed",)"
            R"("withTheKeyAlone":"failed TypeError: Load failed"},"next_call":{"value":{"still":"here"}}})");
  for (const RecordedCall& call : backend.calls) EXPECT_NE(call.command, "save_download");

  const long growth_mib = (peaks[1] - peaks[0]) / 1024;
  std::cout << "UI process VmHWM: " << peaks[0] / 1024 << " MiB before, " << peaks[1] / 1024
            << " MiB after two refused " << post_mib << " MiB posts (+" << growth_mib << " MiB)\n";
  // Far below one copy of one body.
  EXPECT_LT(growth_mib, post_mib / 10);
}

}  // namespace
}  // namespace pelikent::testing
