// Files saved through the real bridge in WebKitGTK, the record sent in parts
// by the bridge script and decoded into the file as the parts come: every
// size lands byte for byte (empty, one byte, records just under, at and over
// a part's length, the largest file a page may hand over), a call whose
// page goes away half-way leaves nothing behind, nor one whose frame
// navigates or is removed while the page stays, and a name of hundreds of
// megabytes is refused at its first part, never held.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>

#include "backend_run.hpp"
#include "bridge_key.hpp"
#include "core/command_handler.hpp"
#include "core/commands/record_limits.hpp"

namespace pelikent::testing {
namespace {

// The bridge script's part, in UTF-16 units.
constexpr std::size_t part_units = 2 * 1024 * 1024;

// The page's bytes: xorshift words, little-endian, as the page makes them.
std::string bytes_of(std::size_t length, std::uint32_t seed) {
  std::string bytes(length, '\0');
  std::uint32_t x = seed;
  for (std::size_t at = 0; at < length; at += 4) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    for (std::size_t k = 0; k < 4 && at + k < length; ++k) bytes[at + k] = static_cast<char>(x >> (8 * k));
  }
  return bytes;
}

const char* const page_bytes = R"js(
function bytesOf(length, seed) {
  const words = new Uint32Array(Math.ceil(length / 4));
  let x = seed;
  for (let i = 0; i < words.length; i += 1) { x ^= x << 13; x ^= x >>> 17; x ^= x << 5; words[i] = x >>> 0; }
  return new Uint8Array(words.buffer, 0, length);
}
)js";

void use_shell_commands(BackendRun& backend) {
  const platform::CallAdmitter admit = make_call_admitter();
  backend.application.admit_call = [admit](const platform::Caller& caller, std::string_view command) {
    if (command == "report" || command == "check")
      return platform::Result<platform::Admission>(platform::Admission{.largest_record = 1 << 20});
    return admit(caller, command);
  };
  backend.application.on_oversized_call = make_oversized_call_handler();
  backend.application.open_parted_call = make_parted_call_handler();
  backend.commands["save_download"] = [handler = make_command_handler()](platform::App& app, RecordedCall& call) {
    return handler(app, call.caller, call.command, call.args);
  };
}

std::filesystem::path downloads_of(BackendRun& backend) {
  const std::filesystem::path downloads = backend.home / "İndirilenler";
  std::filesystem::create_directories(downloads);
  std::filesystem::create_directories(backend.home / "config");
  std::ofstream(backend.home / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/İndirilenler\"\n";
  return downloads;
}

std::vector<std::string> entries_of(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

struct Save {
  std::string name;
  std::size_t bytes;
};

TEST(PartedSaves, FilesOfEverySizeLandByteForByte) {
  BackendRun backend;
  const auto downloads = downloads_of(backend);
  use_shell_commands(backend);
  // Records of these lengths in UTF-16 units: a name of 5 to 8 characters
  // fills what a whole number of Base64 groups leaves ({"name":"…","data":"…"}
  // is 21 units besides them).
  std::vector<Save> saves = {{"bos.bin", 0}, {"bir.bin", 1}, {"iki.bin", 2}};
  char mark = 'a';
  for (const std::size_t record : {part_units - 1, part_units, part_units + 1, 2 * part_units + 1}) {
    const std::size_t base64 = (record - 26) / 4 * 4;
    const std::size_t name = record - 21 - base64;
    saves.push_back({std::string(name - 5, 'p') + mark++ + ".bin", base64 / 4 * 3 - (record % 3 == 0 ? 1 : 0)});
  }
  saves.push_back({"sinir.bin", commands::largest_file});
  std::string list = "[";
  for (const auto& save : saves) list += "[\"" + save.name + "\"," + std::to_string(save.bytes) + "],";
  list.back() = ']';
  backend.add_page("/panel.html", std::string("<!doctype html><meta charset=utf-8><script>") + page_helpers +
                                      page_bytes + R"js(
(async () => {
  const results = [];
  for (const [name, size] of )js" + list +
                                      R"js() {
    const data = bytesOf(size, size + 1).toBase64();
    await call('check', {});
    results.push(await settle(call('save_download', { name, data })));
  }
  await call('check', {});
  await report(results);
})();
</script>)js");
  // The UI process's peak (VmHWM) over each save, from where it stood.
  std::vector<long> peaks_kib, bases_kib;
  backend.commands["check"] = [&](platform::App&, const RecordedCall&) {
    peaks_kib.push_back(status_kib("VmHWM:"));
    std::ofstream("/proc/self/clear_refs") << "5";
    bases_kib.push_back(status_kib("VmRSS:"));
    return platform::Reply{true, "null"};
  };
  backend.manifest.start_windows.push_back(BackendRun::window("main", "panel.html"));

  const auto status = backend.run(110);
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out);
  ASSERT_EQ(backend.reports.size(), 1u);
  std::string expected = "[";
  for (const auto& save : saves) expected += "{\"value\":\"" + save.name + "\"},";
  expected.back() = ']';
  EXPECT_EQ(backend.reports[0], expected);
  std::vector<std::string> names;
  for (const auto& save : saves) {
    names.push_back(save.name);
    std::ifstream in(downloads / save.name, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(written.size(), save.bytes) << save.name;
    EXPECT_TRUE(written == bytes_of(save.bytes, static_cast<std::uint32_t>(save.bytes + 1))) << save.name;
  }
  std::ranges::sort(names);
  // Nothing else: no staged file left over.
  EXPECT_EQ(entries_of(downloads), names);
  // The largest file never was in this process: its record put together
  // would have taken 400 MiB, the parts take a few (a generous bound; the
  // figures are bench/save_download.mjs's).
  ASSERT_EQ(peaks_kib.size(), saves.size() + 1);
  const long growth_mib = (peaks_kib.back() - bases_kib[bases_kib.size() - 2]) / 1024;
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps up to 256 MiB of freed parts in its quarantine;
  // the record alone is 400 MiB.
  constexpr long bound_mib = 380;
#else
  constexpr long bound_mib = 150;
#endif
  EXPECT_LT(growth_mib, bound_mib) << "MiB of peak growth over the save of " << saves.back().bytes << " bytes";
}

// A name of 300 Mi characters, within the record's limit: the first part
// passes the name's bound, and its answer ends the call; the UI process
// never holds the name (a name held whole grew it by gigabytes).
TEST(PartedSaves, ANameOfHundredsOfMegabytesIsRefusedAtItsFirstPartAndNeverHeld) {
  BackendRun backend;
  const auto downloads = downloads_of(backend);
  use_shell_commands(backend);
  std::vector<long> peaks_kib, bases_kib;
  backend.commands["check"] = [&](platform::App&, const RecordedCall&) {
    peaks_kib.push_back(status_kib("VmHWM:"));
    std::ofstream("/proc/self/clear_refs") << "5";
    bases_kib.push_back(status_kib("VmRSS:"));
    return platform::Reply{true, "null"};
  };
  backend.add_page("/panel.html", std::string("<!doctype html><meta charset=utf-8><script>") + page_helpers + R"js(
(async () => {
  const name = 'a'.repeat(300 * 1024 * 1024);
  await call('check', {});
  const saved = await settle(call('save_download', { name, data: 'QUJD' }));
  await call('check', {});
  await report(saved);
})();
</script>)js");
  backend.manifest.start_windows.push_back(BackendRun::window("main", "panel.html"));

  const auto status = backend.run(110);
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out);
  ASSERT_EQ(backend.reports.size(), 1u);
  EXPECT_EQ(backend.reports[0], R"({"error":"invalid args `name` for command `save_download`: )"
                                R"(string longer than 4096 bytes at offset 8"})");
  EXPECT_TRUE(entries_of(downloads).empty());
  ASSERT_EQ(peaks_kib.size(), 2u);
  const long growth_mib = (peaks_kib[1] - bases_kib[0]) / 1024;
  std::cout << "UI process peak over the save: +" << growth_mib << " MiB\n";
  // A part or two and the engine's copies of them, against the name's 300 MiB.
  EXPECT_LT(growth_mib, 100);
}

TEST(PartedSaves, ACallCutOffWhenItsPageGoesLeavesNothingBehind) {
  BackendRun backend;
  const auto downloads = downloads_of(backend);
  use_shell_commands(backend);
  std::vector<std::vector<std::string>> checks;
  backend.commands["check"] = [&](platform::App&, const RecordedCall&) {
    checks.push_back(entries_of(downloads));
    return platform::Reply{true, "null"};
  };
  // Two parts of a save, by hand as the bridge script sends them, then the
  // page goes to another one, which looks and reports.
  backend.add_page("/first.html", std::string("<!doctype html><meta charset=utf-8><script>") + page_helpers + R"js(
(async () => {
  const headers = { ')js" + std::string(gtk::bridge_key_header) +
                                      "': '" + gtk::bridge_call_key() + R"js(' };
  const first = '{"name":"yarim.bin","data":"' + 'QUJD'.repeat(1000);
  const second = 'QUJD'.repeat(1000);
  const whole = first.length + second.length + 'QUJD"}'.length;
  const post = (part, body) => fetch('pelikent-ipc://app/save_download?units=' + body.length + '&whole=' + whole +
      '&call=yarim-1&part=' + part + '&ticket=' + window.__PELIKENT_BRIDGE_TICKET__(headers[Object.keys(headers)[0]]),
      { method: 'POST', body, headers }).then((response) => response.status);
  const statuses = [await post(0, first), await post(1, second)];
  await call('check', { statuses });
  location.href = 'second.html';
})();
</script>)js");
  backend.add_page("/second.html", std::string("<!doctype html><meta charset=utf-8><script>") + page_helpers + R"js(
(async () => {
  await call('check', {});
  await report('done');
})();
</script>)js");
  backend.manifest.start_windows.push_back(BackendRun::window("main", "first.html"));

  const auto status = backend.run(60);
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out);
  ASSERT_EQ(checks.size(), 2u);
  // While the page was there: the file being written, under a hidden name.
  ASSERT_EQ(checks[0].size(), 1u);
  EXPECT_TRUE(checks[0][0].starts_with(".pelikent-")) << checks[0][0];
  // Once it had gone: nothing.
  EXPECT_TRUE(checks[1].empty()) << checks[1][0];
  for (const RecordedCall& call : backend.calls) EXPECT_NE(call.command, "save_download");
}

// A frame's call in parts ends with the frame's document, at once, with the
// file it was writing, while the page around it stays: when the frame
// navigates, and when the page removes the frame.
TEST(PartedSaves, AFramesCallEndsWhenTheFrameNavigatesOrIsRemoved) {
  BackendRun backend;
  const auto downloads = downloads_of(backend);
  use_shell_commands(backend);
  std::vector<std::string> checks;
  backend.commands["check"] = [&](platform::App&, const RecordedCall& call) {
    const std::vector<std::string> entries = entries_of(downloads);
    std::string seen = call.args + ":";
    for (const std::string& entry : entries) seen += (entry.starts_with(".pelikent-") ? "staged " : entry + " ");
    checks.push_back(seen);
    return platform::Reply{true, entries.empty() ? "true" : "false"};
  };
  // Two parts of a save, by hand as the bridge script sends them.
  const std::string half_a_save = std::string(page_helpers) + R"js(
const halfASave = async (id) => {
  const headers = { ')js" + std::string(gtk::bridge_key_header) +
                                  "': '" + gtk::bridge_call_key() + R"js(' };
  const first = '{"name":"yarim.bin","data":"' + 'QUJD'.repeat(1000);
  const second = 'QUJD'.repeat(1000);
  const whole = first.length + second.length + 'QUJD"}'.length;
  const post = (part, body) => fetch('pelikent-ipc://app/save_download?units=' + body.length + '&whole=' + whole +
      '&call=' + id + '&part=' + part + '&ticket=' + window.__PELIKENT_BRIDGE_TICKET__(headers[Object.keys(headers)[0]]),
      { method: 'POST', body, headers }).then((response) => response.status);
  return [await post(0, first), await post(1, second)];
};
// Until the folder is empty, a few seconds at most (a dropped call's file
// goes at once; the calls' own time limit is a minute).
const emptied = async (what) => {
  for (let i = 0; i < 50; i += 1) {
    if (await call('check', { after: what })) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
};
)js";
  backend.add_page("/main.html", std::string("<!doctype html><meta charset=utf-8><script>") + half_a_save + R"js(
addEventListener('message', async (event) => {
  if (event.data === 'navigated') {
    await emptied('navigated');
    // The next frame starts a save and is taken out of the page.
    const frame = document.createElement('iframe');
    frame.src = 'removed.html';
    document.body.append(frame);
  } else if (event.data === 'started') {
    document.querySelector('iframe:last-of-type').remove();
    await emptied('removed');
    await report(location.href);
  }
});
</script><iframe src="navigates.html"></iframe>)js");
  backend.add_page("/navigates.html", std::string("<!doctype html><meta charset=utf-8><script>") + half_a_save + R"js(
(async () => {
  await call('check', { statuses: await halfASave('cerceve-1') });
  location.href = 'next.html';
})();
</script>)js");
  backend.add_page("/next.html", "<!doctype html><script>parent.postMessage('navigated', '*');</script>");
  backend.add_page("/removed.html", std::string("<!doctype html><meta charset=utf-8><script>") + half_a_save + R"js(
(async () => {
  await call('check', { statuses: await halfASave('cerceve-2') });
  parent.postMessage('started', '*');
})();
</script>)js");
  backend.manifest.start_windows.push_back(BackendRun::window("main", "main.html"));

  const auto status = backend.run(60);
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out) << ::testing::PrintToString(checks);
  EXPECT_EQ(backend.reports, std::vector<std::string>{"\"pelikent://app/main.html\""});
  // While each frame's document was there: its file being written; once it
  // had gone, at the first look, nothing.
  EXPECT_EQ(checks, (std::vector<std::string>{R"({"statuses":[202,202]}:staged )", R"({"after":"navigated"}:)",
                                              R"({"statuses":[202,202]}:staged )", R"({"after":"removed"}:)"}));
  for (const RecordedCall& call : backend.calls) EXPECT_NE(call.command, "save_download");
  // The page around the frames stayed.
  EXPECT_EQ(std::ranges::count_if(backend.page_loads,
                                  [](const PageLoad& load) { return load.phase == platform::LoadPhase::finished; }),
            1);
}

}  // namespace
}  // namespace pelikent::testing
