// The panel shell script's Base64 in WebKitGTK itself, on both of its
// roads: the engine's Uint8Array.prototype.toBase64, and where an engine
// has none, slices of 0x8000 bytes and btoa. A page script that goes
// before the panel shell script (the platform's scripts do) makes one of
// them the road taken; every file's text must be the standard Base64 of
// its bytes, so the two roads give the same text.
#include <gtest/gtest.h>

#include <glib.h>

#include <map>
#include <string>
#include <vector>

#include "backend_run.hpp"
#include "codecs/json_arguments.hpp"
#include "page-scripts/page_scripts.hpp"
#include "test_server.hpp"

namespace pelikent::testing {
namespace {

// The last one's Base64 is longer than a part of the bridge: it goes from
// its pieces, in parts.
const std::vector<std::size_t> sizes = {
    0, 1, 2, 3, 255, 256, 0x8000 - 1, 0x8000, 0x8000 + 1, 3 * 0x8000 + 2, (1u << 20) + 1, (3u << 20) + 2};

// Every byte value first, then a sequence that is no simple cycle; the
// page makes the same bytes.
std::string bytes_of(std::size_t length) {
  std::string bytes(length, '\0');
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < length; ++i) {
    state = state * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(i < 256 ? i : state >> 24);
  }
  return bytes;
}

std::string base64_of(const std::string& bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string result(text);
  g_free(text);
  return result;
}

std::string sizes_js() {
  std::string list = "[";
  for (std::size_t size : sizes) list += std::to_string(size) + ",";
  list.back() = ']';
  return list;
}

// Blob links of every size, clicked as a library would.
std::string download_page() {
  return std::string("<!doctype html><meta charset=utf-8><script>") + page_helpers + R"js(
function bytesOf(length) {
  const bytes = new Uint8Array(length);
  let state = 12345;
  for (let i = 0; i < length; i++) {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    bytes[i] = i < 256 ? i : state >>> 24;
  }
  return bytes;
}
addEventListener('load', () => {
  // A page that later puts something else in place of toBase64 is not heard.
  if (Uint8Array.prototype.toBase64) Uint8Array.prototype.toBase64 = () => 'sayfanın kendi metni';
  for (const size of )js" +
         sizes_js() + R"js() {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytesOf(size)]));
    link.download = 'dosya-' + size + '.bin';
    link.click();
  }
});
</script>)js";
}

struct Saved {
  std::map<std::string, std::string> data_by_name;
  std::string report;  // what the page says of the engine's function afterwards
};

// Runs the panel shell script on a panel page (a local host) after
// `prepare`, and collects what every save_download carried.
Saved saves_after(const std::string& prepare) {
  BackendRun backend;
  TestServer server;
  server.add("/panel", download_page());
  backend.application.platform_page_scripts = {prepare};
  backend.application.plugins = {platform::Plugin{"panel-shell", {std::string(page_scripts::panel_shell())}}};
  auto main = BackendRun::window("main", server.origin() + "/panel");
  backend.manifest.start_windows.push_back(main);

  Saved saved;
  backend.commands["save_download"] = [&](platform::App& app, RecordedCall& call) -> std::optional<platform::Reply> {
    const auto record = codecs::ArgumentRecord::read(call.args);
    const auto name = codecs::string_argument(record, "save_download", "name");
    const auto data = codecs::string_argument(record, "save_download", "data");
    if (!name || !data) return platform::Reply{false, "\"bad record\""};
    saved.data_by_name[std::string(name->view())] = std::string(data->view());
    if (saved.data_by_name.size() == sizes.size())
      (void)app.eval("main",
                     "report({ engineCalls: window.__toBase64Calls === undefined ? null : window.__toBase64Calls })");
    return platform::Reply{true, "null"};
  };

  const auto status = backend.run();
  EXPECT_TRUE(status.has_value()) << status.error();
  EXPECT_FALSE(backend.timed_out) << saved.data_by_name.size() << " of " << sizes.size() << " saves came";
  if (!backend.reports.empty()) saved.report = backend.reports.front();
  return saved;
}

void expect_standard_base64_of_every_size(const Saved& saved) {
  ASSERT_EQ(saved.data_by_name.size(), sizes.size());
  for (std::size_t size : sizes) {
    const auto found = saved.data_by_name.find("dosya-" + std::to_string(size) + ".bin");
    ASSERT_NE(found, saved.data_by_name.end()) << size;
    EXPECT_TRUE(found->second == base64_of(bytes_of(size))) << "size " << size;
  }
}

TEST(PanelShellBase64, TheEnginesToBase64IsTheRoadTakenAndGivesStandardBase64) {
  // Counts the calls, so the test knows which road was taken.
  const Saved saved = saves_after(R"js(
if (typeof Uint8Array.prototype.toBase64 === 'function') {
  const engine = Uint8Array.prototype.toBase64;
  window.__toBase64Calls = 0;
  Uint8Array.prototype.toBase64 = function () { window.__toBase64Calls += 1; return engine.apply(this, arguments); };
})js");
  expect_standard_base64_of_every_size(saved);
  // A call per piece of a body as it came, at least one per file with bytes.
  const std::string prefix = R"({"engineCalls":)";
  ASSERT_TRUE(saved.report.starts_with(prefix)) << saved.report;
  EXPECT_GE(std::stoul(saved.report.substr(prefix.size())), sizes.size() - 1) << saved.report;
}

TEST(PanelShellBase64, WithoutTheEnginesToBase64SlicesAndBtoaGiveTheSameText) {
  const Saved saved = saves_after("delete Uint8Array.prototype.toBase64;");
  expect_standard_base64_of_every_size(saved);
  EXPECT_EQ(saved.report, R"({"engineCalls":null})");
}

}  // namespace
}  // namespace pelikent::testing
