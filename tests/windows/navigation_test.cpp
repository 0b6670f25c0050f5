// Navigation: the top-level NavigationStarting goes to the window's hook
// before the request, a refusal cancels it and reports no page load; frames
// never reach the hook; new-window requests are handled so no window opens.
#include <gtest/gtest.h>

#include "harness.hpp"
#include "text.hpp"

namespace pelikent::windows_tests {
namespace {

using platform::LoadPhase;

struct NavigationCase {
  const char* address;
  bool allowed;
};

TEST(WindowsNavigation, TheHookDecidesEveryTopLevelNavigationAndARefusalReportsNoLoad) {
  const std::vector<NavigationCase> cases = {
      {"https://panel.example.com/hasta", true},
      {"https://elsewhere.example.org/", false},
      {"mailto:destek@example.com", false},
      {"https://panel.example.com/randevu#2", true},
  };
  Harness harness;
  std::vector<std::string> asked;
  platform::WindowDefinition main = window("main");
  main.navigation = [&](std::string_view url) {
    asked.emplace_back(url);
    for (const NavigationCase& c : cases)
      if (url == c.address) return c.allowed;
    return true;  // the start address
  };
  std::vector<bool> went;
  auto result = harness.run({main}, "main", [&](platform::App&) {
    for (const NavigationCase& c : cases)
      went.push_back(harness.view("main").navigate_from_page(windows::wide(c.address)));
  });
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(went.size(), cases.size());
  std::vector<std::string> expected_asked = {"https://panel.example.com/login"};
  std::vector<PageLoad> expected_loads = {{"main", LoadPhase::started, "https://panel.example.com/login"},
                                          {"main", LoadPhase::finished, "https://panel.example.com/login"}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(went[i], cases[i].allowed) << cases[i].address;
    expected_asked.emplace_back(cases[i].address);
    if (cases[i].allowed) {
      expected_loads.push_back({"main", LoadPhase::started, cases[i].address});
      expected_loads.push_back({"main", LoadPhase::finished, cases[i].address});
    }
  }
  EXPECT_EQ(asked, expected_asked);
  EXPECT_EQ(harness.page_loads, expected_loads);
}

TEST(WindowsNavigation, ARefusedStartAddressLoadsNothing) {
  Harness harness;
  platform::WindowDefinition refused = window("refused", "https://elsewhere.example.org/");
  refused.navigation = [](std::string_view) { return false; };
  auto result = harness.run({window("main"), refused}, "main", [](platform::App&) {});
  ASSERT_TRUE(result) << result.error();
  for (const PageLoad& load : harness.page_loads) EXPECT_NE(load.label, "refused") << load.url;
  EXPECT_TRUE(harness.view("refused").source.empty());
}

TEST(WindowsNavigation, AFailedLoadIsReportedWithTheAddressThatFailed) {
  Harness harness;
  auto result = harness.run({window("main")}, "main", [&](platform::App&) {
    harness.view("main").fail_navigation(L"https://panel.example.com/kapali");
  });
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(harness.page_loads.size(), 4u);
  EXPECT_EQ(harness.page_loads[2], (PageLoad{"main", LoadPhase::started, "https://panel.example.com/kapali"}));
  EXPECT_EQ(harness.page_loads[3], (PageLoad{"main", LoadPhase::finished, "https://panel.example.com/kapali"}));
}

TEST(WindowsNavigation, FramesNeverReachTheHook) {
  Harness harness;
  std::vector<std::string> asked;
  platform::WindowDefinition main = window("main");
  main.navigation = [&](std::string_view url) {
    asked.emplace_back(url);
    return true;
  };
  auto result = harness.run({main}, "main", [&](platform::App&) {
    // A frame appears and posts; its navigation is the engine's FrameNavigationStarting,
    // which the glue does not take.
    harness.view("main").create_frame(L"https://reklam.example.net/kare");
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(asked, std::vector<std::string>{"https://panel.example.com/login"});
}

TEST(WindowsNavigation, NewWindowRequestsAreHandledAndOpenNoWindow) {
  Harness harness;
  std::vector<bool> handled;
  std::vector<std::string> labels;
  auto result = harness.run({window("main")}, "main", [&](platform::App& app) {
    for (const wchar_t* address : {L"https://panel.example.com/fatura", L"about:blank", L"https://example.org/"})
      handled.push_back(harness.view("main").request_new_window(address));
    labels = app.window_labels();
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(handled, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(labels, std::vector<std::string>{"main"});
  EXPECT_EQ(harness.engine().views.size(), 1u);
}

}  // namespace
}  // namespace pelikent::windows_tests
