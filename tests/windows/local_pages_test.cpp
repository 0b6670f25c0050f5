// Local pages: names without a scheme load under http://pelikent.localhost,
// and the view's requests there are answered from the asset table.
#include <algorithm>
#include <set>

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
  EXPECT_EQ(harness.view("print-1").navigations, std::vector<std::wstring>{L"http://pelikent.localhost/print.html"});
  // The local host under any scheme and port, and with a user name: its
  // documents' own, then the workers' (this view is the only one).
  const std::vector<std::wstring> local_host = {L"*://pelikent.localhost*", L"*@pelikent.localhost*"};
  std::vector<std::wstring> both = local_host;
  both.insert(both.end(), local_host.begin(), local_host.end());
  EXPECT_EQ(harness.view("print-1").resource_filters, both);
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
    // Workers of the window's own (local) document: of its origin.
    {"a shared worker",
     {.context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH,
      .source = COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER,
      .referrer = L"http://pelikent.localhost/calisan.js"}},
    {"a service worker",
     {.context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH,
      .source = COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER,
      .origin = L"http://pelikent.localhost"}},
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
  ASSERT_EQ(harness.view("print-1").filters.size(), 4u);
  for (const webview2_double::ResourceFilter& filter : harness.view("print-1").filters)
    EXPECT_EQ(filter.context, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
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
    for (Source source : every_source) {
      // Its workers are the panel's.
      if (source.from.origin) source.from.origin = L"https://panel.example.com";
      if (source.from.referrer) source.from.referrer = L"https://panel.example.com/calisan.js";
      answers.emplace_back(source.what,
                           harness.view("main").request_resource(L"http://pelikent.localhost/print.html", source.from));
    }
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
    from_frame =
        harness.view("print-1").request_resource(L"http://pelikent.localhost/print.html", {.cross_origin_frame = true});
  });
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(harness.view("print-1").filters.size(), 2u);
  for (const webview2_double::ResourceFilter& filter : harness.view("print-1").filters)
    EXPECT_FALSE(filter.source_kinds.has_value());
  EXPECT_EQ(own.status, 200);
  // What that filter cannot do: a frame of another origin is not seen (its
  // navigation to the local host is refused, below; its subresources are not).
  EXPECT_TRUE(from_frame.reached_network);
}

// Shared and service workers' requests go to whichever view has a filter
// for them: one view of the profile asks for them, and each is answered as
// the worker's own window would answer it: a local page only to a worker of
// the local origin, never to the panel's, whichever view the engine chose.
TEST(WindowsLocalPages, AWorkersRequestIsAnsweredByItsOwnOriginOnWhicheverViewItComes) {
  using webview2_double::RequestFrom;
  const auto shared_worker = COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER;
  const auto service_worker = COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER;
  struct WorkerCase {
    const char* what;
    RequestFrom from;
    int status;
  };
  const std::vector<WorkerCase> cases = {
      {"the panel's shared worker (fetch across origins)",
       {.context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH,
        .source = shared_worker,
        .origin = L"https://panel.example.com"},
       403},
      {"the panel's service worker (its origin as Referer)",
       {.context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH,
        .source = service_worker,
        .referrer = L"https://panel.example.com/"},
       403},
      {"a worker that names no origin", {.source = service_worker}, 403},
      {"a worker of the local host in another form",
       {.source = shared_worker, .origin = L"http://x@pelikent.localhost"},
       403},
      {"a worker of the local origin", {.source = shared_worker, .origin = L"http://pelikent.localhost"}, 200},
  };
  Harness harness;
  std::vector<std::string> failures;
  std::size_t holders = 0;
  std::set<DoubleWebView*> raised_on;
  auto result = harness.run(
      {window("splash", "splashscreen.html"), window("main"), window("print-1", "print.html")}, "print-1",
      [&](platform::App&) {
        for (const char* label : {"splash", "main", "print-1"}) {
          const auto& filters = harness.view(label).filters;
          if (std::any_of(filters.begin(), filters.end(), [&](const webview2_double::ResourceFilter& f) {
                return f.source_kinds && (*f.source_kinds & (shared_worker | service_worker)) != 0;
              }))
            ++holders;
        }
        for (const char* preferred : {"splash", "print-1", "main"})
          for (const WorkerCase& c : cases) {
            const webview2_double::WorkerRequest request = harness.engine().request_from_worker(
                L"http://pelikent.localhost/print.html", c.from, &harness.view(preferred));
            raised_on.insert(request.raised_on);
            if (request.answer.reached_network || request.answer.status != c.status)
              failures.push_back(
                  std::string(c.what) + " (the engine's choice: " + preferred +
                  "): " + (request.answer.reached_network ? "the network" : std::to_string(request.answer.status)));
          }
      });
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(holders, 1u);
  EXPECT_EQ(raised_on.size(), 1u);
  EXPECT_EQ(failures, std::vector<std::string>{});
}

// The view that holds the workers' filter goes: another open view takes it
// over, so no worker's request for the local host reaches the network.
TEST(WindowsLocalPages, TheWorkersFilterPassesToAnotherViewWhenItsViewGoes) {
  Harness harness;
  webview2_double::WorkerRequest before, after;
  DoubleWebView* splash = nullptr;
  const webview2_double::RequestFrom panel_worker{
      .source = COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER, .origin = L"https://panel.example.com"};
  auto result = harness.run({window("splash", "splashscreen.html"), window("main")}, "main", [&](platform::App& app) {
    splash = &harness.view("splash");
    before = harness.engine().request_from_worker(L"http://pelikent.localhost/print.html", panel_worker);
    ASSERT_TRUE(app.close("splash"));
    pump_pending();
    after = harness.engine().request_from_worker(L"http://pelikent.localhost/print.html", panel_worker);
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(before.raised_on, splash);
  EXPECT_EQ(before.answer.status, 403);
  EXPECT_EQ(after.raised_on, &harness.view("main"));
  EXPECT_EQ(after.answer.status, 403);
  EXPECT_FALSE(after.answer.reached_network);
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
