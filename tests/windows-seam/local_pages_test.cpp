// Local pages: names without a scheme load under http://pelikent.localhost,
// and the view's requests there are answered from the asset table.
#include <gtest/gtest.h>

#include "harness.hpp"
#include "local_pages.hpp"
#include "text.hpp"

namespace pelikent::windows_tests {
namespace {

TEST(WindowsLocalPages, NamesWithoutASchemeAreLocalAddresses) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"splashscreen.html", "http://pelikent.localhost/splashscreen.html"},
      {"/print.html", "http://pelikent.localhost/print.html"},
      {"https://panel.example.com/login", "https://panel.example.com/login"},
      {"about:blank", "about:blank"},
  };
  for (const auto& [url, address] : cases) EXPECT_EQ(windows::web_view_address(url), address) << url;
  EXPECT_TRUE(windows::is_local_address("http://pelikent.localhost/print.html"));
  EXPECT_TRUE(windows::is_local_address("http://pelikent.localhost?x"));
  EXPECT_FALSE(windows::is_local_address("http://pelikent.localhost.example.com/print.html"));
  EXPECT_FALSE(windows::is_local_address("http://localhost/print.html"));
  EXPECT_EQ(windows::local_path("http://pelikent.localhost/print.html?a=1#b"), "/print.html");
  EXPECT_EQ(windows::local_path("http://pelikent.localhost"), "/");
}

TEST(WindowsLocalPages, AreServedFromTheAssetTable) {
  Harness harness;
  windows_tests::Harness* self = &harness;
  std::vector<webview2_double::ResourceAnswer> answers;
  auto result = harness.run({window("print-1", "print.html")}, "print-1", [&](platform::App&) {
    auto& view = self->view("print-1");
    for (const wchar_t* uri : {L"http://pelikent.localhost/print.html?x=1", L"http://pelikent.localhost/yok.png",
                               L"https://panel.example.com/logo.png"})
      answers.push_back(view.request_resource(uri));
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(harness.view("print-1").navigations,
            std::vector<std::wstring>{L"http://pelikent.localhost/print.html"});
  EXPECT_EQ(harness.view("print-1").resource_filters, std::vector<std::wstring>{L"http://pelikent.localhost/*"});
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_TRUE(answers[0].answered);
  EXPECT_EQ(answers[0].status, 200);
  EXPECT_EQ(answers[0].body, "<p>");
  EXPECT_NE(answers[0].headers.find(L"Content-Type: text/html"), std::wstring::npos);
  EXPECT_EQ(answers[1].status, 404);
  EXPECT_FALSE(answers[2].answered);  // not ours: the engine fetches it
  EXPECT_EQ(harness.asset_requests, (std::vector<std::string>{"/print.html", "/yok.png"}));
}

}  // namespace
}  // namespace pelikent::windows_tests
