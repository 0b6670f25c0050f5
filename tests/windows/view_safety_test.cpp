// A window whose view cannot be made safe: when the engine refuses one of
// the registrations a window's safety rests on (its navigations, its local
// pages, its downloads, its web messages, its authentication challenges),
// the window loads nothing and the program stops with the window's text;
// one it can go without (the page's own window.close()) leaves it running.
#include <gtest/gtest.h>

#include "harness.hpp"

namespace pelikent::windows_tests {
namespace {

TEST(WindowsViewSafety, ARefusedSafetyRegistrationLoadsNothingAndStopsWithItsText) {
  for (const char* registration :
       {"NavigationStarting", "ContentLoading", "NavigationCompleted", "NewWindowRequested", "WebMessageReceived",
        "FrameCreated", "BasicAuthenticationRequested", "AddWebResourceRequestedFilter", "FrameNavigationStarting",
        "WebResourceRequested", "DownloadStarting"}) {
    SCOPED_TRACE(registration);
    Harness harness;
    harness.engine().failing_registrations = {registration};
    bool steps_ran = false;
    auto result = harness.run({window("main")}, "main", [&](platform::App&) { steps_ran = true; });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().find("\"main\" penceresinin web görünümü kurulamadı: " + std::string(registration) + ": "),
              0u)
        << result.error();
    EXPECT_FALSE(steps_ran);
    EXPECT_TRUE(harness.page_loads.empty());
    EXPECT_TRUE(harness.view("main").navigations.empty());
    EXPECT_TRUE(harness.view("main").closed());
  }
}

TEST(WindowsViewSafety, ARefusedPageCloseRegistrationLeavesTheWindowRunning) {
  Harness harness;
  harness.engine().failing_registrations = {"WindowCloseRequested"};
  auto result = harness.run({window("main")}, "main", [](platform::App&) {});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(harness.page_loads.size(), 2u);
}

}  // namespace
}  // namespace pelikent::windows_tests
