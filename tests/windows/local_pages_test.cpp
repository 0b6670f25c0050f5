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

struct Source {
  const char* what;
  webview2_double::RequestFrom from;
};

const std::vector<Source> every_source = {
    {"the window's document", {}},
    {"an image", {.context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE}},
    {"a frame of another origin", {.cross_origin_frame = true}},
    {"a shared worker", {.context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH,
                         .source = COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER}},
    {"a service worker", {.context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH,
                          .source = COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER}},
};

// *.localhost is the loopback address: a request for the local host that
// the view lets through would reach whoever listens there.
TEST(WindowsLocalPages, EveryRequestForTheLocalHostIsAnsweredWhateverItsSource) {
  Harness harness;
  std::vector<std::pair<std::string, webview2_double::ResourceAnswer>> answers;
  auto result = harness.run({window("print-1", "print.html")}, "print-1", [&](platform::App&) {
    for (const Source& source : every_source)
      for (const wchar_t* uri : {L"http://pelikent.localhost/print.html", L"http://pelikent.localhost/yok.html"})
        answers.emplace_back(source.what, harness.view("print-1").request_resource(uri, source.from));
  });
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(harness.view("print-1").filters.size(), 1u);
  const webview2_double::ResourceFilter& filter = harness.view("print-1").filters[0];
  EXPECT_EQ(filter.uri, L"http://pelikent.localhost/*");
  EXPECT_EQ(filter.context, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  EXPECT_EQ(filter.source_kinds, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
  ASSERT_EQ(answers.size(), every_source.size() * 2);
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const auto& [what, answer] = answers[i];
    EXPECT_TRUE(answer.answered) << what;
    EXPECT_FALSE(answer.reached_network) << what;
    EXPECT_EQ(answer.status, i % 2 == 0 ? 200 : 404) << what;
  }
}

// A window whose own page is remote (the panel's) is refused every local
// page, whoever in it asks; none of it goes to the network.
TEST(WindowsLocalPages, APanelWindowIsRefusedTheLocalPagesWhateverAsks) {
  Harness harness;
  std::vector<std::pair<std::string, webview2_double::ResourceAnswer>> answers;
  auto result = harness.run({window("main")}, "main", [&](platform::App&) {
    for (const Source& source : every_source)
      answers.emplace_back(source.what, harness.view("main").request_resource(L"http://pelikent.localhost/print.html",
                                                                              source.from));
  });
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(answers.size(), every_source.size());
  for (const auto& [what, answer] : answers) {
    EXPECT_EQ(answer.status, 403) << what;
    EXPECT_TRUE(answer.body.empty()) << what;
    EXPECT_FALSE(answer.reached_network) << what;
  }
  EXPECT_TRUE(harness.asset_requests.empty());
}

TEST(WindowsLocalPages, AnOlderRuntimeGetsTheTwoArgumentFilterForTheWindowsOwnDocuments) {
  Harness harness;
  harness.engine().offers_source_kinds = false;
  webview2_double::ResourceAnswer own, from_frame;
  auto result = harness.run({window("print-1", "print.html")}, "print-1", [&](platform::App&) {
    own = harness.view("print-1").request_resource(L"http://pelikent.localhost/print.html");
    from_frame = harness.view("print-1").request_resource(L"http://pelikent.localhost/print.html",
                                                          {.cross_origin_frame = true});
  });
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(harness.view("print-1").filters.size(), 1u);
  EXPECT_FALSE(harness.view("print-1").filters[0].source_kinds.has_value());
  EXPECT_EQ(own.status, 200);
  // What that filter cannot do: a frame of another origin is not seen (its
  // navigation to the local host is refused, below; its subresources are not).
  EXPECT_TRUE(from_frame.reached_network);
}

TEST(WindowsLocalPages, NoFrameLoadsALocalPage) {
  for (const bool newer_runtime : {true, false}) {
    Harness harness;
    harness.engine().offers_source_kinds = newer_runtime;
    std::vector<bool> allowed;
    auto result = harness.run({window("main")}, "main", [&](platform::App&) {
      auto* frame = harness.view("main").create_frame(L"https://reklam.example.net/kare");
      auto* nested = frame->create_child(L"https://reklam.example.net/ic");
      allowed.push_back(frame->navigate(L"http://pelikent.localhost/print.html"));
      allowed.push_back(nested->navigate(L"http://pelikent.localhost/splashscreen.html"));
      allowed.push_back(frame->navigate(L"http://pelikent.localhost"));
      allowed.push_back(frame->navigate(L"https://panel.example.com/ic"));
      allowed.push_back(nested->navigate(L"http://pelikent.localhost.example.net/"));
    });
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(allowed, (std::vector<bool>{false, false, false, true, true})) << newer_runtime;
  }
}

}  // namespace
}  // namespace pelikent::windows_tests
