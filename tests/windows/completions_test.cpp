// Completions the engine still owes a window that is gone: each comes, and
// touches nothing of the window (no crash, nothing kept alive, no call on
// its view), and a view that nobody will show is closed.
#include <gtest/gtest.h>

#include "harness.hpp"

namespace pelikent::windows_tests {
namespace {

using webview2_double::Completion;

TEST(WindowsCompletions, APrintWindowClosedBeforeItsViewIsReadyClosesTheLateView) {
  Harness harness;
  DoubleWebView* late = nullptr;
  bool gone = false;
  auto result = harness.run({window("main")}, "main", [&](platform::App& app) {
    harness.engine().hold(Completion::controller);
    ASSERT_TRUE(app.create_window(window("print-1", "print.html")));
    (void)app.eval("print-1", "window.print()");  // waits for a view that never comes
    (void)app.close("print-1");
    pump_until([&] { return !app.has_window("print-1"); });
    gone = !app.has_window("print-1");
    const std::size_t before = harness.engine().views.size();
    harness.engine().release();
    pump_until([&] { return harness.engine().views.size() > before; });
    pump_pending();
    late = harness.engine().views.back().get();
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(gone);
  ASSERT_NE(late, nullptr);
  EXPECT_TRUE(late->closed_by_host);
  EXPECT_TRUE(late->scripts.empty());
  EXPECT_TRUE(late->navigations.empty());
  EXPECT_TRUE(late->executed_scripts.empty());
  EXPECT_FALSE(late->has_handler("NavigationStarting"));
}

TEST(WindowsCompletions, AWindowDestroyedWhileItsScriptsRegisterLoadsNothing) {
  Harness harness;
  DoubleWebView* view = nullptr;
  std::size_t completed = 0;
  auto result = harness.run({window("main")}, "main", [&](platform::App& app) {
    harness.engine().hold(Completion::script_registration);
    ASSERT_TRUE(app.create_window(window("print-1", "print.html")));
    pump_until([&] {
      view = harness.engine().view_titled("print-1");
      return view != nullptr && !view->scripts.empty();
    });
    (void)app.eval("print-1", "window.print()");
    (void)app.close("print-1");
    pump_until([&] { return !app.has_window("print-1"); });
    harness.engine().release();
    pump_until([&] {
      completed = std::count_if(view->scripts.begin(), view->scripts.end(),
                                [](const webview2_double::ScriptRegistration& s) { return s.completed; });
      return completed == view->scripts.size();
    });
    pump_pending();
  });
  ASSERT_TRUE(result) << result.error();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(completed, view->scripts.size());
  EXPECT_TRUE(view->closed_by_host);
  EXPECT_TRUE(view->navigations.empty());
  EXPECT_TRUE(view->executed_scripts.empty());
}

// The engine's browser process ends while a window's scripts register: the
// old view's registrations come late and must not count for the new view,
// which loads its page only once its own scripts are all registered.
TEST(WindowsCompletions, RegistrationsOfAnOlderViewDoNotCountForTheNewOne) {
  Harness harness;
  std::vector<std::size_t> completed_at_navigate;
  std::size_t registered = 0;
  auto result = harness.run({window("main")}, "main", [&](platform::App& app) {
    harness.engine().hold(Completion::script_registration);
    ASSERT_TRUE(app.create_window(window("print-1", "print.html")));
    DoubleWebView* old_view = nullptr;
    pump_until([&] {
      old_view = harness.engine().view_titled("print-1");
      return old_view != nullptr && !old_view->scripts.empty();
    });
    harness.engine().end_browser_process();
    DoubleWebView* new_view = nullptr;
    ASSERT_TRUE(pump_until(
        [&] {
          for (const auto& view : harness.engine().views)
            if (view->title() == "print-1" && view.get() != old_view && !view->scripts.empty()) new_view = view.get();
          return new_view != nullptr;
        },
        std::chrono::seconds(30)));
    harness.engine().release();  // the old view's registrations first
    ASSERT_TRUE(pump_until([&] { return !new_view->navigations.empty(); }, std::chrono::seconds(30)));
    completed_at_navigate = new_view->scripts_completed_at_navigate;
    registered = new_view->scripts.size();
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(completed_at_navigate, std::vector<std::size_t>{registered});
}

}  // namespace
}  // namespace pelikent::windows_tests
