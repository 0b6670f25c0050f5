// Nothing that may run a message loop of its own (ShellExecuteExW, the
// reveal in Explorer) runs inside an engine event: an address the
// navigation hook hands out and a file revealed when a download ends are
// handed over once the event is over, while the navigation is still
// cancelled at once; a page's call runs after the message's handler has
// returned, and its reply follows its end, with the true outcome.
#include <gtest/gtest.h>

#include "engine_events.hpp"
#include "harness.hpp"
#include "text.hpp"

namespace pelikent::windows_tests {
namespace {

// Nothing opens it: the system's answer is a failure, when it is asked.
constexpr const char* missing_document = "C:\\pelikent-yok\\belge.pdf";

// One desktop call on what nothing opens, made from an engine event's hook
// (with the App the setup hook was given) and again from the test's steps.
struct DesktopCall {
  explicit DesktopCall(Harness& harness) {
    harness.application.setup = [this](platform::App& a) -> platform::Result<> {
      app = &a;
      return {};
    };
  }
  DesktopCall(const DesktopCall&) = delete;
  DesktopCall& operator=(const DesktopCall&) = delete;

  platform::App* app = nullptr;
  std::optional<platform::Result<>> inside, outside;
};

// Inside the event the call is taken for later: the system is not asked
// inside the engine's handler. Outside one the system is asked at once, and
// its failure told.
void expect_taken_inside_and_asked_outside(const DesktopCall& call) {
  ASSERT_TRUE(call.inside);
  EXPECT_TRUE(*call.inside);
  ASSERT_TRUE(call.outside);
  EXPECT_FALSE(*call.outside);
}

TEST(WindowsEngineEvents, TheNavigationHookHandsAnAddressOutAfterTheEventAndStillCancelsAtOnce) {
  Harness harness;
  DesktopCall call(harness);
  platform::WindowDefinition main = window("main");
  main.navigation = [&](std::string_view url) {
    if (url.starts_with("https://panel.example.com/")) return true;
    call.inside = call.app->open_with_default(missing_document);
    return false;
  };
  bool went = true;
  auto result = harness.run({main}, "main", [&](platform::App& a) {
    went = harness.view("main").navigate_from_page(L"https://elsewhere.example.org/");
    call.outside = a.open_with_default(missing_document);
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_FALSE(went);
  expect_taken_inside_and_asked_outside(call);
}

TEST(WindowsEngineEvents, AFileRevealedWhenADownloadEndsIsRevealedAfterTheEvent) {
  Harness harness;
  DesktopCall call(harness);
  platform::WindowDefinition main = window("main");
  const std::filesystem::path missing = windows::wide(missing_document);
  main.download = [&](platform::DownloadEvent& event) {
    if (auto* requested = std::get_if<platform::DownloadRequested>(&event)) requested->destination = missing;
    if (std::holds_alternative<platform::DownloadFinished>(event)) call.inside = call.app->show_in_folder(missing);
  };
  auto result = harness.run({main}, "main", [&](platform::App& a) {
    auto start = harness.view("main").start_download(L"https://panel.example.com/belge.pdf", L"C:\\x\\belge.pdf");
    start.operation->finish(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED);
    call.outside = a.show_in_folder(missing);
  });
  ASSERT_TRUE(result) << result.error();
  expect_taken_inside_and_asked_outside(call);
}

TEST(WindowsEngineEvents, APagesCallRunsAfterTheMessageHandlerAndRepliesWithItsTrueOutcome) {
  Harness harness;
  bool ran = false, ran_inside_event = true;
  harness.application.on_command = [&](platform::App& app, const platform::Caller&, std::string_view,
                                       std::string&) -> std::optional<platform::Reply> {
    ran = true;
    ran_inside_event = windows::inside_engine_event();
    // As open_document: the document handed to its application, the outcome the reply.
    auto opened = app.open_with_default(missing_document);
    if (opened) return platform::Reply{.ok = true, .json = "null"};
    return platform::Reply{.ok = false, .json = "\"acilamadi\""};
  };
  bool ran_before_return = true;
  std::size_t replies_before_return = 1;
  auto result = harness.run({window("main")}, "main", [&](platform::App&) {
    harness.view("main").post_from_page(L"pelikent:4:open_document\n{}");
    ran_before_return = ran;
    replies_before_return = harness.view("main").posted_to_page.size();
    pump_pending();
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_FALSE(ran_before_return);
  EXPECT_EQ(replies_before_return, 0u);
  EXPECT_TRUE(ran);
  EXPECT_FALSE(ran_inside_event);
  EXPECT_EQ(harness.view("main").posted_to_page,
            std::vector<std::wstring>{L"{\"pelikent_reply\":\"4\",\"ok\":false,\"value\":\"acilamadi\"}"});
}

TEST(WindowsEngineEvents, AMessageWhoseWindowIsGoneBeforeTheLoopComesIsDropped) {
  Harness harness;
  int calls = 0;
  harness.application.on_command = [&](platform::App&, const platform::Caller&, std::string_view,
                                       std::string&) -> std::optional<platform::Reply> {
    ++calls;
    return platform::Reply{.ok = true, .json = "null"};
  };
  auto result = harness.run({window("main"), window("print-0", "print.html")}, "main", [&](platform::App& app) {
    harness.view("print-0").post_from_page(L"pelikent:5:print_page\n{}");
    DestroyWindow(harness.view("print-0").parent());
    pump_until([&] { return !app.has_window("print-0"); });
    pump_pending();
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace pelikent::windows_tests
