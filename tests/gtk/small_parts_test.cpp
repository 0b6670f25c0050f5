// The backend's small pure pieces: the JSON strings it writes (through the
// codecs' one writer), local page addresses, and the part length that the
// bridges hold the bridge scripts to.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "backends/shared/body_limit.hpp"
#include "codecs/json_string_literal.hpp"
#include "local_scheme.hpp"

namespace pelikent::gtk {
namespace {

TEST(JsonString, EscapesWhatJsonRequiresAndKeepsUtf8) {
  const struct {
    std::string_view text;
    std::string_view json;
  } cases[] = {
      {"", R"("")"},
      {"unknown command: x", R"("unknown command: x")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"line\nfeed\r\ttab", R"("line\nfeed\r\ttab")"},
      {std::string_view("\x01\x1f", 2), R"("\u0001\u001f")"},
      {std::string_view("nul\0here", 8), R"("nul\u0000here")"},
      {"Yazdır çığ ü", R"("Yazdır çığ ü")"},
      {"/ stays", R"("/ stays")"},
  };
  for (const auto& c : cases) EXPECT_EQ(codecs::json_string_literal(c.text), c.json) << c.text;
}

// The web process's guard and both bridges refuse a request or message
// longer than a part: exactly as long as the bridge scripts make one.
TEST(PartLength, IsTheBridgeScriptsOwn) {
  const auto script = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "shell" / "src" /
                      "backends" / "shared" / "record_parts.js";
  std::ifstream in(script);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string line = "const PART_UNITS = 2 * 1024 * 1024;";
  EXPECT_NE(text.find(line), std::string::npos) << "record_parts.js has changed its PART_UNITS";
  EXPECT_EQ(shared::part_units, std::size_t{2} * 1024 * 1024);
}

TEST(WebViewAddress, NamesWithoutSchemeAreLocalPages) {
  const struct {
    std::string_view url;
    std::string_view address;
  } cases[] = {
      {"splashscreen.html", "pelikent://app/splashscreen.html"},
      {"/print.html", "pelikent://app/print.html"},
      {"sub/page.html?x=1", "pelikent://app/sub/page.html?x=1"},
      {"https://panel.example.com/login", "https://panel.example.com/login"},
      {"http://localhost:3001/login", "http://localhost:3001/login"},
      {"pelikent://app/print.html", "pelikent://app/print.html"},
      {"about:blank", "about:blank"},
  };
  for (const auto& c : cases) EXPECT_EQ(web_view_address(c.url), c.address) << c.url;
}

TEST(LocalPageAddress, OnlyTheShellsOwnOriginCounts) {
  const struct {
    std::string_view address;
    bool local;
  } cases[] = {
      {"pelikent://app/splashscreen.html", true},
      {"pelikent://app", true},
      {"pelikent://app/", true},
      {"pelikent://app?x=1", true},
      {"pelikent://app#top", true},
      {"pelikent://app.example/page.html", false},
      {"pelikent://application/page.html", false},
      {"pelikent://other/page.html", false},
      {"pelikent-ipc://app/echo", false},
      {"https://app/page.html", false},
      {"http://localhost:3001/pelikent://app/", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_local_page_address(c.address), c.local) << c.address;
}

}  // namespace
}  // namespace pelikent::gtk
