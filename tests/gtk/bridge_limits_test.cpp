// What a page can make the bridge hold: a frame of another origin sends
// thousands of first parts that claim hundreds of megabytes, and records
// that claim 600 MiB and 4 GiB. All are refused before their bodies are
// read (a body claimed longer than one part, or a record beyond every
// call's, in the web process, before it is sent), the program's memory
// stays where it was, and the panel's next save works. Both pages post by hand with the bridge's key and the web
// process's tickets for it, as if they had learnt the key: the limits
// behind it hold on their own.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "backend_run.hpp"
#include "bridge_key.hpp"
#include "core/command_handler.hpp"
#include "test_server.hpp"

namespace pelikent::testing {
namespace {

// VmRSS and VmSize of this process (the UI process), in KiB.
struct Memory {
  long resident_kib = 0;
  long virtual_kib = 0;
};

Memory memory_now() {
  std::ifstream status("/proc/self/status");
  Memory memory;
  for (std::string line; std::getline(status, line);) {
    std::istringstream fields(line);
    std::string key;
    long value = 0;
    fields >> key >> value;
    if (key == "VmRSS:") memory.resident_kib = value;
    if (key == "VmSize:") memory.virtual_kib = value;
  }
  return memory;
}

constexpr int burst_size = 3000;
// 4 GiB of UTF-8 at three bytes per claimed UTF-16 unit: beyond every record.
constexpr const char* four_gib_in_units = "1431655766";
// 600 MiB: beyond the file commands' records, within the largest any call may have.
constexpr const char* six_hundred_mib_in_units = "629145600";

// The frame of another origin: the burst, then the tally to the panel page.
std::string attacker_frame() {
  return std::string(R"js(<!doctype html><script>
(async () => {
  const address = (query) => 'pelikent-ipc://app/save_download?' + query;
  const key = ')js" + gtk::bridge_call_key() +
                     R"js(';
  const headers = { ')js" +
                     std::string(gtk::bridge_key_header) + R"js(': key };
  const ticket = () => '&ticket=' + window.__PELIKENT_BRIDGE_TICKET__(key);
  const post = (query, body) => fetch(address(query + ticket()), { method: 'POST', body, headers, cache: 'no-store' })
      .then(async (response) => response.status + ' ' + await response.text(), (error) => 'failed ' + error);
  const sent = [];
  for (let n = 0; n < )js") +
         std::to_string(burst_size) + R"js(; ++n)
    sent.push(post('units=4&whole=)js" +
         six_hundred_mib_in_units + R"js(&call=saldiri-' + n + '&part=0', '{"a"'));
  sent.push(post('units=)js" +
         six_hundred_mib_in_units + R"js(', '{}'));
  const tally = {};
  for (const answer of await Promise.all(sent)) tally[answer] = (tally[answer] || 0) + 1;
  parent.postMessage(tally, '*');
})();
</script>)js";
}

// The panel page (a page of the shell's own in the main window, which the
// real permission set lets save): measures, lets the frame attack, measures
// again, claims too much itself, fills its own room for parted calls, then
// saves a small file.
std::string panel_page(const std::string& frame_address) {
  return std::string("<!doctype html><meta charset=utf-8><script>") + page_helpers + R"js(
(async () => {
  const results = {};
  await call('measure', {});
  const tally = new Promise((resolve) => addEventListener('message', (event) => resolve(event.data)));
  const frame = document.createElement('iframe');
  frame.src = ')js" +
         frame_address + R"js(';
  document.body.append(frame);
  results.frame = await tally;
  await call('measure', {});
  const key = ')js" +
         gtk::bridge_call_key() + R"js(';
  const headers = { ')js" +
         std::string(gtk::bridge_key_header) + R"js(': key };
  const ticket = () => '&ticket=' + window.__PELIKENT_BRIDGE_TICKET__(key);
  const post = (query, body) =>
      fetch('pelikent-ipc://app/save_download?' + query + ticket(), { method: 'POST', body, headers })
      .then(async (response) => response.status + ' ' + await response.text(), (error) => 'failed ' + error);
  results.claims_six_hundred_mib = await post('units=)js" +
         six_hundred_mib_in_units + R"js(', '{}');
  results.claims_six_hundred_mib_in_parts = await post('units=4&whole=)js" +
         six_hundred_mib_in_units + R"js(&call=panel-y&part=0', '{"a"');
  results.claims_four_gib = await post('units=)js" +
         four_gib_in_units + R"js(', '{}');
  results.claims_four_gib_in_parts = await post('units=4&whole=)js" +
         four_gib_in_units + R"js(&call=panel-x&part=0', '{"a"');
  const parted = [];
  for (let n = 0; n < 10; ++n) parted.push(await post('units=4&whole=100&call=panel-' + n + '&part=0', '{"a"'));
  results.parted = parted;
  results.next_save = await settle(call('save_download', { name: 'sonraki.txt', data: btoa('iyi') }));
  await report(results);
})();
</script>)js";
}

TEST(BridgeLimits, AFramesBurstAndA4GiBClaimAreRefusedMemoryStaysFlatAndTheNextSaveWorks) {
  BackendRun backend;
  TestServer server;
  server.add("/frame.html", attacker_frame());
  backend.add_page("/panel.html", panel_page(server.origin() + "/frame.html"));
  const std::filesystem::path downloads = backend.home / "İndirilenler";
  std::filesystem::create_directories(downloads);
  std::filesystem::create_directories(backend.home / "config");
  std::ofstream(backend.home / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/İndirilenler\"\n";

  // The program's own judgement, handler and answer to oversized records;
  // the test's "report" and "measure" pass as well.
  const platform::CallAdmitter admit = make_call_admitter();
  backend.application.admit_call = [&admit](const platform::Caller& caller, std::string_view command) {
    if (command == "report" || command == "measure")
      return platform::Result<platform::Admission>(platform::Admission{.largest_record = 1 << 20});
    return admit(caller, command);
  };
  backend.application.on_oversized_call = make_oversized_call_handler();
  backend.application.largest_record = std::size_t{1} << 30;
  const platform::CommandHandler handler = make_command_handler();
  backend.commands["save_download"] = [&](platform::App& app, RecordedCall& call) {
    return handler(app, call.caller, call.command, call.args);
  };
  std::vector<Memory> measured;
  backend.commands["measure"] = [&](platform::App&, const RecordedCall&) {
    measured.push_back(memory_now());
    return platform::Reply{true, "null"};
  };
  auto main = BackendRun::window("main", "panel.html");
  backend.manifest.start_windows.push_back(main);

  const auto status = backend.run(90);
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out);
  ASSERT_EQ(backend.reports.size(), 1u);
  ASSERT_EQ(measured.size(), 2u);

  const std::string refused = R"(\"Command save_download not allowed by ACL\")";
  EXPECT_EQ(backend.reports[0],
            R"({"frame":{"400 )" + refused + R"(":)" + std::to_string(burst_size) +
                R"(,"failed TypeError: Load failed":1},"claims_six_hundred_mib":"failed TypeError: Load failed",)"
                R"("claims_six_hundred_mib_in_parts":"400 \"dosya çok büyük: en fazla 300 MiB kaydedilebilir\"",)"
                R"("claims_four_gib":"failed TypeError: Load failed",)"
                R"("claims_four_gib_in_parts":"failed TypeError: Load failed",)"
                R"("parted":["202 null","202 null","202 null","202 null","202 null","202 null","202 null",)"
                R"("202 null","400 \"too many calls in parts wait in this window\"",)"
                R"("400 \"too many calls in parts wait in this window\""],)"
                R"("next_save":{"value":"sonraki.txt"}})");
  // Nothing of the frame's calls reached a command.
  for (const RecordedCall& call : backend.calls) EXPECT_NE(call.caller.origin, server.origin()) << call.command;

  // Flat: the claims would have reserved terabytes and touched gigabytes.
  const long resident_growth_mib = (measured[1].resident_kib - measured[0].resident_kib) / 1024;
  const long virtual_growth_mib = (measured[1].virtual_kib - measured[0].virtual_kib) / 1024;
  EXPECT_LT(resident_growth_mib, 256) << "resident " << measured[0].resident_kib << " -> " << measured[1].resident_kib;
  EXPECT_LT(virtual_growth_mib, 8192) << "virtual " << measured[0].virtual_kib << " -> " << measured[1].virtual_kib;

  std::ifstream saved(downloads / "sonraki.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "iyi");
}

// Out of memory inside a command, or a hook that throws: the engine's C
// code never sees the exception; the call fails and the program goes on.
TEST(BridgeLimits, AThrowingCommandOrHookFailsTheCallNotTheProgram) {
  BackendRun backend;
  backend.add_page("/page.html", std::string("<!doctype html><script>") + page_helpers + R"js(
(async () => {
  const thrown = await settle(call('throws', {}));
  const after = await settle(call('echo', { still: 'here' }));
  await report({ thrown, after });
})();
</script>)js");
  backend.commands["throws"] = [](platform::App&, const RecordedCall&) -> std::optional<platform::Reply> {
    throw std::bad_alloc();
  };
  int loads_seen = 0;
  backend.on_page_load = [&loads_seen](platform::App&, const PageLoad&) {
    ++loads_seen;
    throw std::runtime_error("a hook that throws");
  };
  backend.manifest.start_windows.push_back(BackendRun::window("w", "page.html"));

  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out);
  EXPECT_EQ(backend.reports,
            std::vector<std::string>{
                R"({"thrown":{"error":"the call could not be carried out"},"after":{"value":{"still":"here"}}})"});
  EXPECT_GE(loads_seen, 1);
}

}  // namespace
}  // namespace pelikent::testing
