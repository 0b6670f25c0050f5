// The backend's small pure pieces: the JSON strings it writes (through the
// codecs' one writer) and local page addresses.
#include <gtest/gtest.h>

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
