// A refused top-level navigation is handed to the system only for the user:
// when the engine marks it as the user's (IsUserInitiated), or as the
// page's own scripted navigation once per document; a second one without a
// gesture in the same document only cancels, and a document that the page's
// script brought by itself does not renew it. A frame's navigation never
// reaches the hook, so nothing of a frame is handed out.
#include <gtest/gtest.h>

#include "harness.hpp"
#include "text.hpp"

namespace pelikent::windows_tests {
namespace {

using Initiator = DoubleWebView::Initiator;

struct Step {
  const wchar_t* address;
  Initiator initiator;
  bool may_hand_off;      // what the hook is told, for a refused address
  bool reachable = true;  // false: the navigation starts and fails, no new document
};

bool is_panel(std::string_view url) { return url.starts_with("https://panel.example.com/"); }

TEST(WindowsHandOff, ARefusedNavigationIsHandedOutForTheUserAndOncePerDocumentForThePagesScript) {
  const std::vector<Step> steps = {
      // The login page's script sends itself out: its one hand-off.
      {L"https://elsewhere.example.org/1", Initiator::page_script, true},
      // Again without a gesture, in the same document: only cancelled.
      {L"https://elsewhere.example.org/2", Initiator::page_script, false},
      {L"mailto:destek@example.com", Initiator::page_script, false},
      // A click on an outside link: the user's.
      {L"https://elsewhere.example.org/3", Initiator::user, true},
      {L"https://elsewhere.example.org/4", Initiator::user, true},
      // The clicks gave the script nothing to spend.
      {L"https://elsewhere.example.org/5", Initiator::page_script, false},
      // A new document: its own hand-off, once.
      {L"https://panel.example.com/hasta", Initiator::user, true},
      {L"https://elsewhere.example.org/6", Initiator::page_script, true},
      {L"https://elsewhere.example.org/7", Initiator::page_script, false},
      // The page's script brings a document by itself: it renews nothing.
      {L"https://panel.example.com/kendi", Initiator::page_script, true},
      {L"https://elsewhere.example.org/7b", Initiator::page_script, false},
      // A click on a panel link whose server is down: allowed, and the page
      // stays; its mark was that navigation's, nothing is left for a script.
      {L"https://panel.example.com/kapali", Initiator::user, true, false},
      {L"https://elsewhere.example.org/8", Initiator::page_script, false},
  };
  Harness harness;
  std::vector<std::pair<std::string, bool>> refused;
  platform::WindowDefinition main = window("main");
  main.navigation = [&](const platform::Navigation& navigation) {
    if (is_panel(navigation.url)) return true;
    refused.emplace_back(navigation.url, navigation.may_hand_off);
    return false;
  };
  auto result = harness.run({main}, "main", [&](platform::App&) {
    for (const Step& step : steps) {
      if (step.reachable)
        harness.view("main").navigate_from_page(step.address, step.initiator);
      else
        harness.view("main").fail_navigation(step.address, step.initiator);
    }
  });
  ASSERT_TRUE(result) << result.error();
  std::vector<std::pair<std::string, bool>> expected;
  for (const Step& step : steps)
    if (!is_panel(windows::utf8(step.address))) expected.emplace_back(windows::utf8(step.address), step.may_hand_off);
  EXPECT_EQ(refused, expected);
}

TEST(WindowsHandOff, AFramesNavigationAnywhereNeverReachesTheHook) {
  Harness harness;
  std::vector<std::string> asked;
  platform::WindowDefinition main = window("main");
  main.navigation = [&](const platform::Navigation& navigation) {
    asked.emplace_back(navigation.url);
    return is_panel(navigation.url);
  };
  bool went = false;
  auto result = harness.run({main}, "main", [&](platform::App&) {
    auto* frame = harness.view("main").create_frame(L"https://reklam.example.net/kare");
    went = frame->navigate(L"https://elsewhere.example.org/form");
  });
  ASSERT_TRUE(result) << result.error();
  // It loads in place; the hook, which alone hands addresses out, never hears of it.
  EXPECT_TRUE(went);
  EXPECT_EQ(asked, std::vector<std::string>{"https://panel.example.com/login"});
}

// A scheme that another program registered: the engine would ask the user
// and start the program, for a frame's navigation as for the top
// document's. A frame's is never let through, with a gesture or without.
TEST(WindowsHandOff, AFramesLaunchOfAnotherProgramIsCancelled) {
  Harness harness;
  std::vector<bool> launched;
  auto result = harness.run({window("main"), window("print-1", "print.html")}, "print-1", [&](platform::App&) {
    for (const char* label : {"main", "print-1"}) {
      auto* frame = harness.view(label).create_frame(L"https://reklam.example.net/kare");
      auto* nested = frame->create_child(L"https://reklam.example.net/ic");
      launched.push_back(frame->navigate(L"ms-calculator:", false));
      launched.push_back(frame->navigate(L"msteams:/l/chat", true));
      launched.push_back(nested->navigate(L"ms-calculator:", true));
    }
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(launched, std::vector<bool>(6, false));
  EXPECT_TRUE(harness.engine().external_launches.empty());
}

// The top document's own launches follow the hand-off's rule: the user's
// each time, the page script's once per document.
TEST(WindowsHandOff, TheTopDocumentLaunchesAnotherProgramOnlyForTheUserAndOncePerDocumentForItsScript) {
  struct Launch {
    const wchar_t* address;
    Initiator initiator;
    bool launched;  // for a panel page: it loads
  };
  const std::vector<Launch> launches = {
      {L"ms-calculator:1", Initiator::page_script, true},
      {L"ms-calculator:2", Initiator::page_script, false},
      {L"msteams:/l/3", Initiator::user, true},
      {L"msteams:/l/4", Initiator::user, true},
      {L"ms-calculator:5", Initiator::page_script, false},
      // A document that the page's script brought by itself renews nothing;
      // one the user brought does.
      {L"https://panel.example.com/fatura", Initiator::page_script, true},
      {L"ms-calculator:6", Initiator::page_script, false},
      {L"https://panel.example.com/yeni", Initiator::user, true},
      {L"ms-calculator:7", Initiator::page_script, true},
      {L"ms-calculator:8", Initiator::page_script, false},
  };
  Harness harness;
  std::vector<bool> launched;
  // A window without a navigation hook (a print window): the engine goes on
  // to the program unless the launch itself is cancelled.
  auto result = harness.run({window("print-1", "print.html")}, "print-1", [&](platform::App&) {
    for (const Launch& launch : launches)
      launched.push_back(harness.view("print-1").navigate_from_page(launch.address, launch.initiator));
  });
  ASSERT_TRUE(result) << result.error();
  std::vector<bool> expected;
  std::vector<std::wstring> expected_launches;
  for (const Launch& launch : launches) {
    expected.push_back(launch.launched);
    if (launch.launched && !std::wstring_view(launch.address).starts_with(L"https:"))
      expected_launches.emplace_back(launch.address);
  }
  EXPECT_EQ(launched, expected);
  EXPECT_EQ(harness.engine().external_launches, expected_launches);
}

}  // namespace
}  // namespace pelikent::windows_tests
