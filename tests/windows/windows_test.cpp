// Windows: styles and sizes from the definition at the monitor's DPI,
// hidden creation, centring, close prevention, requests from other
// threads, the user agent, the environment's folder, crash recovery.
#include <thread>

#include <shlobj.h>

#include <gtest/gtest.h>

#include "harness.hpp"
#include "text.hpp"
#include "window_geometry.hpp"

namespace pelikent::windows_tests {
namespace {

HWND window_handle(Harness& harness, const std::string& label) { return harness.view(label).parent(); }

std::wstring class_of(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

platform::WindowDefinition splash_like() {
  platform::WindowDefinition splash = window("splash", "splashscreen.html");
  splash.title = "Pelikent";
  splash.label = "splash";
  splash.inner_size = {460, 340};
  splash.resizable = false;
  splash.decorations = false;
  splash.shadow = true;
  return splash;
}

TEST(WindowsWindows, TheSplashIsUndecoratedWithAShadowNotResizableWithATaskbarButton) {
  Harness harness;
  DWORD style = 0, extended = 0;
  std::wstring class_name, title;
  RECT client{};
  platform::WindowInfo info;
  auto result = harness.run({splash_like()}, "splash", [&](platform::App& app) {
    HWND handle = harness.view("Pelikent").parent();
    style = static_cast<DWORD>(GetWindowLongW(handle, GWL_STYLE));
    extended = static_cast<DWORD>(GetWindowLongW(handle, GWL_EXSTYLE));
    class_name = class_of(handle);
    wchar_t text[64] = {};
    GetWindowTextW(handle, text, 64);
    title = text;
    GetClientRect(handle, &client);
    info = *app.window_info("splash");
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(style & WS_CAPTION, 0u);
  EXPECT_EQ(style & WS_THICKFRAME, 0u);
  EXPECT_NE(style & WS_POPUP, 0u);
  EXPECT_NE(extended & WS_EX_APPWINDOW, 0u);
  EXPECT_EQ(extended & WS_EX_TOOLWINDOW, 0u);
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), class_name.c_str(), &type));
  EXPECT_NE(type.style & CS_DROPSHADOW, 0u);
  EXPECT_EQ(title, L"Pelikent");
  EXPECT_EQ(client.right - client.left, 460);
  EXPECT_EQ(client.bottom - client.top, 340);
  EXPECT_FALSE(info.decorated);
  EXPECT_FALSE(info.resizable);
  EXPECT_EQ(info.inner_size.width, 460);
  EXPECT_EQ(info.inner_size.height, 340);
}

TEST(WindowsWindows, SizesAreScaledForTheMonitorsDpi) {
  const std::vector<std::pair<UINT, int>> cases = {{96, 800}, {120, 1000}, {144, 1200}, {192, 1600}};
  platform::WindowDefinition undecorated = splash_like();
  const windows::WindowStyles styles = windows::window_styles(undecorated);
  for (const auto& [dpi, width] : cases) {
    const SIZE size = windows::outer_size(styles, {800, 600}, dpi);
    EXPECT_EQ(size.cx, width) << dpi;
    EXPECT_EQ(size.cy, width * 600 / 800) << dpi;
    EXPECT_EQ(windows::logical(size.cx, dpi), 800) << dpi;
  }
  // A decorated window's frame comes on top of its inner size.
  const SIZE framed = windows::outer_size(windows::window_styles(window("main")), {800, 600}, 96);
  EXPECT_GT(framed.cx, 800);
  EXPECT_GT(framed.cy, 600);
}

TEST(WindowsWindows, SizesAreCutToTheWorkAreaOnlyWhereTheyDoNotFit) {
  const RECT large{0, 0, 1920, 1040}, laptop{0, 0, 1366, 728}, second{1920, 0, 3286, 768};
  struct Case {
    SIZE wanted;
    RECT work;
    SIZE expected;
  };
  const std::vector<Case> cases = {
      {{1456, 939}, large, {1456, 939}},                                       // fits: exactly as asked
      {{1456, 939}, laptop, {1366, 728}},                                      // neither way
      {{836, 939}, laptop, {836, 728}},                                        // one way only
      {{1116, 759}, second, {1116, 759}},                                      // fits: exactly as asked
      {{1456, 939}, second, {1366, 768}}, {{1456, 939}, RECT{}, {1456, 939}},  // no work area known: as asked
  };
  for (const Case& c : cases) {
    const SIZE got = windows::fitted(c.wanted, c.work);
    EXPECT_EQ(got.cx, c.expected.cx) << c.wanted.cx << "x" << c.wanted.cy;
    EXPECT_EQ(got.cy, c.expected.cy) << c.wanted.cx << "x" << c.wanted.cy;
  }
}

// The main window's sizes on a screen too small for them: Wine's screen
// under the null driver (1024 × 768, as a small laptop's). It opens whole,
// inside the work area, and its minimum size does not keep it from fitting.
TEST(WindowsWindows, AWindowLargerThanItsMonitorsWorkAreaOpensWholeInsideIt) {
  Harness harness;
  platform::WindowDefinition main = window("main");
  main.inner_size = {1440, 900};
  main.min_inner_size = platform::LogicalSize{1100, 720};
  const SIZE wanted = windows::outer_size(windows::window_styles(main), main.inner_size, 96);
  const SIZE least = windows::outer_size(windows::window_styles(main), *main.min_inner_size, 96);
  RECT outer{}, work{};
  MINMAXINFO limits{};
  auto result = harness.run({main}, "main", [&](platform::App&) {
    HWND handle = window_handle(harness, "main");
    GetWindowRect(handle, &outer);
    work = windows::work_area_of(handle);
    SendMessageW(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  });
  ASSERT_TRUE(result) << result.error();
  const LONG width = work.right - work.left, height = work.bottom - work.top;
  ASSERT_TRUE(wanted.cx > width && wanted.cy > height && least.cx > width)
      << "the screen holds the window: nothing to show here (" << width << " x " << height << ")";
  EXPECT_GE(outer.left, work.left);
  EXPECT_GE(outer.top, work.top);
  EXPECT_LE(outer.right, work.right);
  EXPECT_LE(outer.bottom, work.bottom);
  EXPECT_EQ(outer.right - outer.left, width);
  EXPECT_EQ(outer.bottom - outer.top, height);
  EXPECT_EQ(limits.ptMinTrackSize.x, width);
  EXPECT_EQ(limits.ptMinTrackSize.y, least.cy < height ? least.cy : height);
}

TEST(WindowsWindows, CentringPutsTheWindowInTheMiddleOfTheWorkArea) {
  const RECT work{0, 0, 1920, 1040};
  const POINT corner = windows::centred({460, 340}, work);
  EXPECT_EQ(corner.x, 730);
  EXPECT_EQ(corner.y, 350);
  const RECT second{1920, 0, 3200, 1024};
  EXPECT_EQ(windows::centred({1280, 1024}, second).x, 1920);
}

TEST(WindowsWindows, AHiddenWindowLoadsItsPageUnseenAndAMinimumSizeHolds) {
  Harness harness;
  platform::WindowDefinition main = window("main");
  main.visible = false;
  main.min_inner_size = platform::LogicalSize{400, 300};
  bool visible_at_load = true;
  bool visible_after_show = false;
  RECT shrunk{};
  auto result = harness.run({main}, "main", [&](platform::App& app) {
    HWND handle = window_handle(harness, "main");
    visible_at_load = IsWindowVisible(handle) != FALSE;
    (void)app.show("main");
    visible_after_show = IsWindowVisible(handle) != FALSE;
    SetWindowPos(handle, nullptr, 0, 0, 50, 50, SWP_NOZORDER | SWP_NOMOVE);
    GetClientRect(handle, &shrunk);
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_FALSE(visible_at_load);
  EXPECT_TRUE(visible_after_show);
  EXPECT_GE(shrunk.right - shrunk.left, 400);
  EXPECT_GE(shrunk.bottom - shrunk.top, 300);
}

TEST(WindowsWindows, AClosePreventedKeepsTheWindowAndOneAllowedDestroysIt) {
  Harness harness;
  harness.application.on_window_event = [&](platform::App&, std::string_view label, platform::WindowEvent& event) {
    harness.window_events.emplace_back(std::string(label), event.kind);
    if (event.kind == platform::WindowEventKind::close_requested && label == "main") event.prevent_close();
  };
  bool main_kept = false, other_gone = false;
  auto result = harness.run({window("main"), window("print-1")}, "main", [&](platform::App& app) {
    SendMessageW(window_handle(harness, "main"), WM_CLOSE, 0, 0);
    (void)app.close("print-1");
    pump_until([&] { return !app.has_window("print-1"); });
    main_kept = app.has_window("main") && IsWindow(window_handle(harness, "main"));
    other_gone = !app.has_window("print-1");
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(main_kept);
  EXPECT_TRUE(other_gone);
  using Kind = platform::WindowEventKind;
  auto count = [&](const std::string& label, Kind kind) {
    return std::count(harness.window_events.begin(), harness.window_events.end(), std::pair{label, kind});
  };
  EXPECT_EQ(count("main", Kind::close_requested), 1);
  EXPECT_EQ(count("main", Kind::destroyed), 0);
  EXPECT_EQ(count("print-1", Kind::close_requested), 1);
  EXPECT_EQ(count("print-1", Kind::destroyed), 1);
}

TEST(WindowsWindows, RequestsFromAnotherThreadAreCarriedOutOnTheUiThread) {
  Harness harness;
  platform::WindowDefinition main = window("main");
  main.visible = false;
  DWORD ui_thread = 0;
  DWORD evaluated_on = 0;
  bool shown = false;
  platform::Result<> missing;
  auto result = harness.run({main}, "main", [&](platform::App& app) {
    ui_thread = GetCurrentThreadId();
    std::thread worker([&] {
      (void)app.show("main");
      (void)app.eval("main", "1 + 1");
      missing = app.show("yok");
    });
    worker.join();
    pump_until([&] { return !harness.view("main").executed_scripts.empty(); });
    evaluated_on = GetCurrentThreadId();
    shown = IsWindowVisible(window_handle(harness, "main")) != FALSE;
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(shown);
  EXPECT_EQ(evaluated_on, ui_thread);
  EXPECT_FALSE(missing);
}

TEST(WindowsWindows, TheUserAgentAndTheUserDataFolderReachTheEngine) {
  Harness harness;
  platform::WindowDefinition main = window("main");
  main.user_agent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) PelikentDesktop/1.0";
  auto result = harness.run({main, window("print-1", "print.html")}, "main", [](platform::App&) {});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(harness.view("main").user_agent, L"Mozilla/5.0 (Windows NT 10.0; Win64; x64) PelikentDesktop/1.0");
  EXPECT_FALSE(harness.view("print-1").user_agent.has_value());
  ASSERT_TRUE(harness.engine().user_data_folder);
  PWSTR local = nullptr;
  ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local), S_OK);
  const std::wstring expected = std::wstring(local) + L"\\com.pelikent.test.seam";
  CoTaskMemFree(local);
  EXPECT_EQ(*harness.engine().user_data_folder, expected);
  EXPECT_EQ(harness.engine().target_compatible_browser_version, L"156.0.4314.35");
}

TEST(WindowsWindows, ARendererThatEndsReloadsTheLastPageAtMostThreeTimes) {
  Harness harness;
  std::vector<std::wstring> navigations;
  auto result = harness.run({window("main")}, "main", [&](platform::App&) {
    auto& view = harness.view("main");
    view.navigate_from_page(L"https://panel.example.com/hasta/7");
    view.fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);  // not an end
    for (int i = 0; i < 5; ++i) {
      view.fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
      pump_pending();  // the reload the glue asked for reaches the engine
    }
    navigations = view.navigations;
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(navigations,
            (std::vector<std::wstring>{L"https://panel.example.com/login", L"https://panel.example.com/hasta/7",
                                       L"https://panel.example.com/hasta/7", L"https://panel.example.com/hasta/7"}));
}

TEST(WindowsWindows, AWindowCloseFromThePageIsACloseRequest) {
  Harness harness;
  bool gone = false;
  auto result = harness.run({window("main"), window("print-1", "print.html")}, "main", [&](platform::App& app) {
    harness.view("print-1").close_from_page();
    pump_until([&] { return !app.has_window("print-1"); });
    gone = !app.has_window("print-1");
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(gone);
}

TEST(WindowsWindows, APrintWindowIgnoresThePagesOwnClose) {
  Harness harness;
  bool kept = false;
  bool closed_by_user = false;
  platform::WindowDefinition print = window("print-1", "print.html");
  print.page_may_close = false;
  auto result = harness.run({window("main"), print}, "main", [&](platform::App& app) {
    harness.view("print-1").close_from_page();
    pump_pending();
    kept = app.has_window("print-1");
    // The user still closes it.
    (void)app.close("print-1");
    pump_until([&] { return !app.has_window("print-1"); });
    closed_by_user = !app.has_window("print-1");
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(kept);
  EXPECT_TRUE(closed_by_user);
}

TEST(WindowsWindows, AnAuthenticationChallengeReachesTheUserOnlyWhereTheHookAllows) {
  Harness harness;
  std::vector<std::string> asked;
  std::vector<bool> cancelled;
  platform::WindowDefinition main = window("main");
  main.credentials = [&](std::string_view url) {
    asked.emplace_back(url);
    return url.starts_with("https://panel.example.com/");
  };
  auto result = harness.run({main, window("print-1", "print.html")}, "main", [&](platform::App&) {
    cancelled.push_back(harness.view("main").challenge(L"https://panel.example.com/giris"));
    cancelled.push_back(harness.view("main").challenge(L"https://kotu.example.net/giris"));
    // No hook: never.
    cancelled.push_back(harness.view("print-1").challenge(L"https://panel.example.com/giris"));
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(cancelled, (std::vector<bool>{false, true, true}));
  EXPECT_EQ(asked, (std::vector<std::string>{"https://panel.example.com/giris", "https://kotu.example.net/giris"}));
}

TEST(WindowsWindows, TheExitHookRunsOnceWhenTheLoopEndsWhileTheWindowsAreStillThere) {
  Harness harness;
  int exits = 0;
  std::vector<std::string> labels_at_exit;
  std::vector<std::string> events_after_exit;
  harness.application.on_exit = [&](platform::App& app) {
    ++exits;
    labels_at_exit = app.window_labels();
  };
  auto previous_event = harness.application.on_window_event;
  harness.application.on_window_event = [&, previous_event](platform::App& app, std::string_view label,
                                                            platform::WindowEvent& event) {
    if (exits > 0) events_after_exit.emplace_back(label);
    if (previous_event) previous_event(app, label, event);
  };
  auto result = harness.run({window("main"), window("splash", "splashscreen.html")}, "main", [](platform::App&) {});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(labels_at_exit, (std::vector<std::string>{"main", "splash"}));
  // No hook runs after it, not even for the windows that go with the App.
  EXPECT_TRUE(events_after_exit.empty());
}

}  // namespace
}  // namespace pelikent::windows_tests
