// The window glue around the web view: the keyboard goes to the page when
// the window gets the focus or is activated (not minimised), the engine
// hears every move of the window, and the requests hide, focus and
// unminimise, and the centring of a new window, do what they say.
#include <gtest/gtest.h>

#include "harness.hpp"

namespace pelikent::windows_tests {
namespace {

HWND window_handle(Harness& harness, const std::string& label) { return harness.view(label).parent(); }

int programmatic_moves(const DoubleWebView& view) {
  return static_cast<int>(
      std::count(view.focus_moves.begin(), view.focus_moves.end(), COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC));
}

TEST(WindowsView, TheKeyboardGoesToThePageWhenTheWindowGetsTheFocus) {
  Harness harness;
  int moves = -1;
  auto result = harness.run({window("main")}, "main", [&](platform::App&) {
    HWND handle = window_handle(harness, "main");
    harness.view("main").focus_moves.clear();
    SendMessageW(handle, WM_SETFOCUS, 0, 0);
    moves = programmatic_moves(harness.view("main"));
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(moves, 1);
}

struct Activation {
  const char* what;
  WORD state;
  bool minimised;
  int moves;
};

TEST(WindowsView, AnActivationMovesTheKeyboardToThePageUnlessMinimisedOrInactive) {
  // The window has the keyboard already (DefWindowProc then gives it no
  // WM_SETFOCUS): only the activation itself can move it to the page.
  const std::vector<Activation> cases = {
      {"Alt+Tab", WA_ACTIVE, false, 1},
      {"a click on the taskbar or the window", WA_CLICKACTIVE, false, 1},
      {"another window activated", WA_INACTIVE, false, 0},
      {"activated while minimised", WA_ACTIVE, true, 0},
  };
  Harness harness;
  std::vector<int> moves;
  auto result = harness.run({window("main")}, "main", [&](platform::App&) {
    HWND handle = window_handle(harness, "main");
    for (const Activation& c : cases) {
      ShowWindow(handle, c.minimised ? SW_MINIMIZE : SW_RESTORE);
      SetFocus(handle);
      pump_pending();
      if (!c.minimised) EXPECT_EQ(GetFocus(), handle) << c.what;
      harness.view("main").focus_moves.clear();
      SendMessageW(handle, WM_ACTIVATE, MAKEWPARAM(c.state, c.minimised ? 1 : 0), 0);
      moves.push_back(programmatic_moves(harness.view("main")));
    }
    ShowWindow(handle, SW_RESTORE);
  });
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(moves.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(moves[i], cases[i].moves) << cases[i].what;
}

TEST(WindowsView, TheEngineHearsEveryMoveOfTheWindow) {
  Harness harness;
  int after_move = 0, after_drag = 0, after_resize_only = 0;
  auto result = harness.run({window("main")}, "main", [&](platform::App&) {
    HWND handle = window_handle(harness, "main");
    DoubleWebView& view = harness.view("main");
    view.position_notifications = 0;
    RECT place{};
    GetWindowRect(handle, &place);
    SetWindowPos(handle, nullptr, place.left + 40, place.top + 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    after_move = view.position_notifications;
    // While the user drags the title bar.
    RECT dragged{place.left + 50, place.top + 50, place.right + 50, place.bottom + 50};
    SendMessageW(handle, WM_MOVING, 0, reinterpret_cast<LPARAM>(&dragged));
    after_drag = view.position_notifications;
    view.position_notifications = 0;
    SendMessageW(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(600, 400));
    after_resize_only = view.position_notifications;
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_GE(after_move, 1);
  EXPECT_GT(after_drag, after_move);
  EXPECT_EQ(after_resize_only, 0);
}

TEST(WindowsView, HideHidesAndKeepsThePageAndShowBringsItBackWithTheKeyboardOnThePage) {
  Harness harness;
  bool hidden = false, kept = false, shown = false;
  int moves = 0;
  std::size_t navigations = 0;
  auto result = harness.run({window("main")}, "main", [&](platform::App& app) {
    HWND handle = window_handle(harness, "main");
    navigations = harness.view("main").navigations.size();
    ASSERT_TRUE(app.hide("main"));
    hidden = IsWindowVisible(handle) == FALSE;
    kept = app.has_window("main") && IsWindow(handle) && harness.view("main").navigations.size() == navigations;
    harness.view("main").focus_moves.clear();
    // The tray's "show": show, unminimise, focus.
    (void)app.show("main");
    (void)app.unminimize("main");
    (void)app.focus("main");
    pump_pending();
    shown = IsWindowVisible(handle) != FALSE;
    moves = programmatic_moves(harness.view("main"));
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(kept);
  EXPECT_TRUE(shown);
  EXPECT_GE(moves, 1);
  EXPECT_EQ(harness.view("main").navigations.size(), navigations);
}

TEST(WindowsView, FocusBringsAVisibleWindowForwardButShowsNoHiddenOne) {
  Harness harness;
  platform::WindowDefinition hidden = window("hidden");
  hidden.visible = false;
  bool foreground = false, stays_hidden = false;
  int hidden_moves = -1;
  auto result = harness.run({window("main"), hidden}, "main", [&](platform::App& app) {
    SetForegroundWindow(window_handle(harness, "hidden"));
    harness.view("hidden").focus_moves.clear();
    (void)app.focus("main");
    (void)app.focus("hidden");
    pump_pending();
    foreground = GetForegroundWindow() == window_handle(harness, "main");
    stays_hidden = IsWindowVisible(window_handle(harness, "hidden")) == FALSE;
    hidden_moves = programmatic_moves(harness.view("hidden"));
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(foreground);
  EXPECT_TRUE(stays_hidden);
  EXPECT_EQ(hidden_moves, 0);
}

TEST(WindowsView, UnminimiseRestoresAMinimisedWindowAndLeavesAMaximisedOneAlone) {
  Harness harness;
  bool restored = false, still_maximised = false;
  auto result = harness.run({window("main"), window("other")}, "main", [&](platform::App& app) {
    HWND main = window_handle(harness, "main");
    HWND other = window_handle(harness, "other");
    ShowWindow(main, SW_MINIMIZE);
    ShowWindow(other, SW_MAXIMIZE);
    EXPECT_TRUE(IsIconic(main));
    (void)app.unminimize("main");
    (void)app.unminimize("other");
    pump_pending();
    restored = IsIconic(main) == FALSE && IsWindowVisible(main) != FALSE;
    still_maximised = IsZoomed(other) != FALSE;
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(restored);
  EXPECT_TRUE(still_maximised);
}

TEST(WindowsView, ACentredWindowSitsInTheMiddleOfItsMonitorsWorkArea) {
  Harness harness;
  platform::WindowDefinition placed = window("placed");
  placed.centered = false;
  RECT centred{}, work{}, other{};
  auto result = harness.run({window("main"), placed}, "main", [&](platform::App&) {
    HWND main = window_handle(harness, "main");
    GetWindowRect(main, &centred);
    GetWindowRect(window_handle(harness, "placed"), &other);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(main, MONITOR_DEFAULTTOPRIMARY), &monitor));
    work = monitor.rcWork;
  });
  ASSERT_TRUE(result) << result.error();
  const auto middle = [](LONG low, LONG high) { return (low + high) / 2; };
  EXPECT_LE(std::abs(middle(centred.left, centred.right) - middle(work.left, work.right)), 1);
  EXPECT_LE(std::abs(middle(centred.top, centred.bottom) - middle(work.top, work.bottom)), 1);
  // Without centring the system places it: not where the centred one went.
  EXPECT_FALSE(other.left == centred.left && other.top == centred.top);
}

}  // namespace
}  // namespace pelikent::windows_tests
