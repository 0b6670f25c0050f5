// The engine failing: a page's renderer that ends or hangs, and the browser
// process that ends (every view closed for good), as ProcessFailed reports
// them.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "backends/shared/crash_recovery.hpp"
#include "backends/shared/unresponsive_page.hpp"
#include "engine_restart.hpp"
#include "harness.hpp"
#include "text.hpp"

namespace pelikent::windows_tests {
namespace {

using Kind = COREWEBVIEW2_PROCESS_FAILED_KIND;
constexpr Kind unresponsive = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE;
using shared::UnresponsivePage;
constexpr std::chrono::seconds guard{30};

TEST(WindowsUnresponsivePage, IsReloadedAfterReportsInARowAndAQuietGapStartsOver) {
  using namespace std::chrono_literals;
  const auto t0 = UnresponsivePage::Clock::time_point{} + 1h;
  struct Case {
    std::vector<std::chrono::seconds> reports;  // after t0
    std::vector<bool> reloads;
  };
  const std::vector<Case> cases = {
      {{0s, 5s, 10s}, {false, false, true}},
      {{0s, 5s, 10s, 15s, 20s, 25s}, {false, false, true, false, false, true}},
      // The page answered between the second and third report.
      {{0s, 5s, 40s, 45s, 50s}, {false, false, false, false, true}},
      {{0s, 30s, 60s}, {false, false, true}},
  };
  for (const Case& c : cases) {
    UnresponsivePage page;
    std::vector<bool> reloads;
    for (const auto at : c.reports) reloads.push_back(page.reported(t0 + at));
    EXPECT_EQ(reloads, c.reloads) << c.reports.size();
  }
}

TEST(WindowsEngineFailures, AHungPageIsReloadedByTheEngineAfterAFewReportsWithinTheLimit) {
  Harness harness;
  std::vector<int> reloads_after_each_hang;
  std::size_t navigations = 0;
  std::size_t scripts_sent = 0;
  auto result = harness.run({window("main")}, "main", [&](platform::App&) {
    auto& view = harness.view("main");
    view.navigate_from_page(L"https://panel.example.com/hasta/7");
    for (int hang = 0; hang < 5; ++hang) {
      for (std::size_t report = 0; report < UnresponsivePage::reports_before_reload; ++report) {
        view.fail_process(unresponsive);
        pump_pending();  // a reload the glue asked for reaches the engine
      }
      reloads_after_each_hang.push_back(view.reloads);
    }
    navigations = view.navigations.size();
    scripts_sent = view.executed_scripts.size();
  });
  ASSERT_TRUE(result) << result.error();
  // Each hang is reloaded once, by the engine itself (no script is sent into
  // the hung page), until the limit of reloads is reached.
  const int most = static_cast<int>(shared::CrashRecovery::most_reloads);
  EXPECT_EQ(reloads_after_each_hang, (std::vector<int>{1, 2, most, most, most}));
  EXPECT_EQ(navigations, 1u);
  EXPECT_EQ(scripts_sent, 0u);
}

TEST(WindowsEngineFailures, AHangShorterThanAFewReportsIsLeftToEnd) {
  Harness harness;
  int reloads = -1;
  auto result = harness.run({window("main")}, "main", [&](platform::App&) {
    auto& view = harness.view("main");
    for (std::size_t report = 1; report < UnresponsivePage::reports_before_reload; ++report) view.fail_process(unresponsive);
    pump_pending();
    reloads = view.reloads;
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(reloads, 0);
}

// The views of a window, oldest first.
std::vector<DoubleWebView*> views_of(Harness& harness, HWND window) {
  std::vector<DoubleWebView*> found;
  for (const auto& view : harness.engine().views)
    if (view->parent() == window) found.push_back(view.get());
  return found;
}

TEST(WindowsEngineFailures, WhenTheBrowserProcessEndsTheEngineAndEveryViewAreMadeAgainInTheSameWindows) {
  Harness harness;
  int setups = 0;
  harness.application.setup = [&](platform::App&) -> platform::Result<> {
    ++setups;
    return {};
  };
  platform::WindowDefinition main = window("main");
  main.visible = false;
  platform::WindowDefinition print = window("print-1", "print.html");
  print.visible = true;
  HWND main_window = nullptr, print_window = nullptr;
  HRESULT old_view_navigates = S_OK;
  std::vector<std::wstring> new_main_navigations, new_print_navigations;
  std::size_t old_scripts = 0, new_scripts = 0;
  bool main_hidden = false, print_shown = false;
  std::vector<std::wstring> evaluated;
  std::size_t loads_before = 0;
  auto result = harness.run({main, print}, "main", [&](platform::App& app) {
    auto& old_main = harness.view("main");
    main_window = old_main.parent();
    print_window = harness.view("print-1").parent();
    pump_until([&] { return !harness.view("print-1").navigations.empty(); });
    old_main.navigate_from_page(L"https://panel.example.com/hasta/7");
    old_scripts = old_main.scripts.size();
    loads_before = harness.page_loads.size();

    harness.engine().end_browser_process();
    old_view_navigates = old_main.Navigate(L"https://panel.example.com/");  // closed for good
    (void)app.eval("main", "document.title");  // waits for the new view
    ASSERT_TRUE(pump_until(
        [&] {
          const auto mains = views_of(harness, main_window);
          const auto prints = views_of(harness, print_window);
          return mains.size() == 2 && prints.size() == 2 && !mains[1]->navigations.empty() &&
                 !prints[1]->navigations.empty() && !mains[1]->executed_scripts.empty();
        },
        guard));
    pump_pending();
    DoubleWebView& new_main = *views_of(harness, main_window)[1];
    new_main_navigations = new_main.navigations;
    new_print_navigations = views_of(harness, print_window)[1]->navigations;
    new_scripts = new_main.scripts.size();
    evaluated = new_main.executed_scripts;
    main_hidden = IsWindowVisible(main_window) == FALSE;
    print_shown = IsWindowVisible(print_window) != FALSE;
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(harness.engine().environments_made, 2);
  EXPECT_EQ(old_view_navigates, HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
  // The same windows, each with a new view on the page it showed.
  EXPECT_EQ(new_main_navigations, std::vector<std::wstring>{L"https://panel.example.com/hasta/7"});
  EXPECT_EQ(new_print_navigations, std::vector<std::wstring>{L"http://pelikent.localhost/print.html"});
  EXPECT_EQ(new_scripts, old_scripts);
  EXPECT_EQ(evaluated, std::vector<std::wstring>{L"document.title"});
  EXPECT_TRUE(main_hidden);
  EXPECT_TRUE(print_shown);
  // No window went away and nothing of the start ran again.
  EXPECT_EQ(setups, 1);
  for (const auto& [label, kind] : harness.window_events) EXPECT_NE(kind, platform::WindowEventKind::destroyed) << label;
  const auto main_finished = std::find(harness.page_loads.begin() + static_cast<std::ptrdiff_t>(loads_before),
                                       harness.page_loads.end(),
                                       PageLoad{"main", platform::LoadPhase::finished, "https://panel.example.com/hasta/7"});
  EXPECT_NE(main_finished, harness.page_loads.end());
}

// The program's own message box, read and dismissed from another thread.
class MessageBoxWatch {
 public:
  MessageBoxWatch() : thread_([this] { watch(); }) {}
  ~MessageBoxWatch() {
    stop_ = true;
    thread_.join();
  }
  bool seen() const { return seen_; }
  std::vector<std::string> texts() {
    std::lock_guard lock(mutex_);
    return texts_;
  }

 private:
  static BOOL CALLBACK find(HWND window, LPARAM data) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId() && std::wstring(name) == L"#32770" && IsWindowVisible(window)) {
      *reinterpret_cast<HWND*>(data) = window;
      return FALSE;
    }
    return TRUE;
  }
  static BOOL CALLBACK collect(HWND child, LPARAM data) {
    wchar_t name[16] = {};
    GetClassNameW(child, name, 16);
    if (std::wstring(name) != L"Static") return TRUE;
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(child)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(child, text.data(), static_cast<int>(text.size()))));
    if (!text.empty()) reinterpret_cast<std::vector<std::string>*>(data)->push_back(windows::utf8(text));
    return TRUE;
  }
  void watch() {
    while (!stop_ && !seen_) {
      HWND box = nullptr;
      EnumWindows(find, reinterpret_cast<LPARAM>(&box));
      if (box != nullptr) {
        std::vector<std::string> found;
        EnumChildWindows(box, collect, reinterpret_cast<LPARAM>(&found));
        {
          std::lock_guard lock(mutex_);
          texts_ = found;
        }
        GetWindowTextW(box, title_, 64);
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        seen_ = true;
        return;
      }
      Sleep(20);
    }
  }

 public:
  wchar_t title_[64] = {};

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> seen_{false};
  std::mutex mutex_;
  std::vector<std::string> texts_;
  std::thread thread_;
};

TEST(WindowsEngineFailures, ABrowserProcessThatKeepsEndingEndsTheProgramWithAMessageAndItsStatus) {
  Harness harness;
  MessageBoxWatch box;
  int environments_before_last = 0;
  auto result = harness.run({window("main")}, "main", [&](platform::App&) {
    const std::size_t restarts = shared::CrashRecovery::most_reloads;
    for (std::size_t end = 0; end < restarts; ++end) {
      harness.engine().end_browser_process();
      const int made = static_cast<int>(end) + 2;
      ASSERT_TRUE(pump_until(
          [&] {
            const auto& views = harness.engine().views;
            return harness.engine().environments_made == made && views.size() == end + 2 &&
                   !views.back()->closed() && !views.back()->navigations.empty();
          },
          guard));
    }
    environments_before_last = harness.engine().environments_made;
    harness.engine().end_browser_process();
    pump_until([] { return false; }, guard);  // until the program's loop ends
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, windows::engine_lost_status);
  EXPECT_NE(*result, 0);
  EXPECT_EQ(harness.engine().environments_made, environments_before_last);
  ASSERT_TRUE(box.seen());
  EXPECT_EQ(std::wstring(box.title_), L"Pelikent");
  EXPECT_EQ(box.texts(), std::vector<std::string>{windows::engine_lost_text()});
}

}  // namespace
}  // namespace pelikent::windows_tests
