// The engine failing: a page's renderer that ends or hangs, and the browser
// process that ends (every view closed for good), as ProcessFailed reports
// them.
#include <windows.h>
#include <commctrl.h>
#include <wtsapi32.h>

#include <algorithm>
#include <atomic>
#include <functional>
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

// The question a hung page brings, found on this thread (the UI thread)
// while it is up, and acted on from the loop the dialog runs: a timer of
// this thread looks for it, as the user would look at the screen.
class QuestionWatch {
 public:
  explicit QuestionWatch(std::function<void(HWND)> act) : act_(std::move(act)) {
    watches().push_back(this);
    timer_ = SetTimer(nullptr, 0, 10, &QuestionWatch::tick);
  }
  ~QuestionWatch() {
    KillTimer(nullptr, timer_);
    std::erase(watches(), this);
  }
  // The questions seen, and the texts of each one's parts (text, buttons).
  std::vector<std::vector<std::string>> questions;
  // A question stayed up long after it was acted on.
  bool stayed = false;
  static constexpr int wait_button = 100;

 private:
  static std::vector<QuestionWatch*>& watches() {
    static std::vector<QuestionWatch*> all;
    return all;
  }
  static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
    for (QuestionWatch* watch : watches()) watch->look();
  }
  void look() {
    HWND dialog = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM l) -> BOOL {
          wchar_t title[64] = {};
          GetWindowTextW(window, title, 64);
          if (!IsWindowVisible(window) || windows::utf8(title) != "Pelikent yanıt vermiyor") return TRUE;
          *reinterpret_cast<HWND*>(l) = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&dialog));
    if (dialog == nullptr) return;
    if (dialog == last_) {
      // A guard for a question that never closes (the test fails instead
      // of hanging), never a measure of time.
      if (++unchanged_ == 1000) {
        stayed = true;
        PostMessageW(dialog, TDM_CLICK_BUTTON, wait_button, 0);
      }
      return;
    }
    last_ = dialog;
    unchanged_ = 0;
    std::vector<std::string> texts;
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM l) -> BOOL {
          wchar_t text[256] = {};
          GetWindowTextW(child, text, 256);
          if (text[0] != 0) reinterpret_cast<std::vector<std::string>*>(l)->push_back(windows::utf8(text));
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    questions.push_back(texts);
    act_(dialog);
  }
  std::function<void(HWND)> act_;
  UINT_PTR timer_ = 0;
  HWND last_ = nullptr;
  int unchanged_ = 0;
};

constexpr int wait_button = 100, reload_button = 101;  // the dialog's answers

// A page hung for a few reports: a hung renderer runs no script, so the
// scripts sent into it complete only once it answers again (held here).
void hang(Harness& harness, DoubleWebView& view) {
  harness.engine().hold(webview2_double::Completion::script_result);
  for (std::size_t report = 0; report < UnresponsivePage::reports_before_reload; ++report) {
    view.fail_process(unresponsive);
    pump_pending();  // the question comes from the loop, and is answered there
  }
}

bool mentions(const std::vector<std::string>& texts, std::string_view wanted) {
  return std::any_of(texts.begin(), texts.end(),
                     [&](const std::string& t) { return t.find(wanted) != std::string::npos; });
}

TEST(WindowsEngineFailures, AHungPageAsksTheUserAndIsReloadedByTheEngineOnlyWhenTheUserSaysSoWithinTheLimit) {
  Harness harness;
  std::vector<int> reloads_after_each_hang;
  std::vector<int> reloads_while_asked;
  std::size_t navigations = 0;
  DoubleWebView* view = nullptr;
  QuestionWatch watch([&](HWND dialog) {
    reloads_while_asked.push_back(view->reloads);
    SendMessageW(dialog, TDM_CLICK_BUTTON, reload_button, 0);
  });
  auto result = harness.run({window("main")}, "main", [&](platform::App&) {
    view = &harness.view("main");
    view->navigate_from_page(L"https://panel.example.com/hasta/7");
    for (int h = 0; h < 5; ++h) {
      hang(harness, *view);
      reloads_after_each_hang.push_back(view->reloads);
      harness.engine().release();
      pump_pending();
    }
    navigations = view->navigations.size();
  });
  ASSERT_TRUE(result) << result.error();
  ASSERT_FALSE(watch.questions.empty()) << "nobody was asked";
  EXPECT_EQ(reloads_while_asked, (std::vector<int>{0, 1, 2})) << "reloaded before the answer";
  // The shell's own words, its two answers.
  EXPECT_TRUE(mentions(watch.questions[0], "Sayfa yanıt vermiyor. Beklemek mi, yeniden yüklemek mi istersiniz?"));
  EXPECT_TRUE(mentions(watch.questions[0], "Bekle"));
  EXPECT_TRUE(mentions(watch.questions[0], "Yeniden yükle"));
  // Each hang reloaded once, by the engine itself, until the limit of
  // reloads; past it nobody is asked.
  const int most = static_cast<int>(shared::CrashRecovery::most_reloads);
  EXPECT_EQ(reloads_after_each_hang, (std::vector<int>{1, 2, most, most, most}));
  EXPECT_EQ(watch.questions.size(), shared::CrashRecovery::most_reloads);
  EXPECT_EQ(navigations, 1u);
}

TEST(WindowsEngineFailures, AnAnswerToWaitReloadsNothingAndAPageThatRecoversClosesTheQuestion) {
  Harness harness;
  enum class Act { wait, recover } act = Act::wait;
  std::vector<Act> acted;
  QuestionWatch watch([&](HWND dialog) {
    acted.push_back(act);
    if (act == Act::wait)
      SendMessageW(dialog, TDM_CLICK_BUTTON, wait_button, 0);
    else
      harness.engine().release();  // the renderer answers: the scripts it was sent run
  });
  int reloads = -1;
  auto result = harness.run({window("main")}, "main", [&](platform::App&) {
    auto& view = harness.view("main");
    hang(harness, view);  // "Bekle"
    hang(harness, view);  // still hung: asked again, and waits again
    act = Act::recover;
    hang(harness, view);  // answers again while asked
    pump_pending();
    reloads = view.reloads;
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_FALSE(watch.stayed) << "the question stayed up after the page had answered";
  EXPECT_EQ(acted, (std::vector<Act>{Act::wait, Act::wait, Act::recover}));
  EXPECT_EQ(watch.questions.size(), 3u);
  EXPECT_EQ(reloads, 0);
}

// A frame's renderer ends: the engine shows an error page in the frame and
// names the frames (FrameInfosForFailedProcess); the top document loads
// them again. Where it cannot find every one (a frame in a frame), or the
// runtime names none, the page loads again; within the reload limit.
TEST(WindowsEngineFailures, AFramesRendererThatEndsLoadsThatFrameAgainThroughTheTopDocumentElseThePage) {
  struct Case {
    const char* what;
    bool offers_frame_infos;
    std::wstring script_result;  // what the top document's script answers
    bool script_sent;
    int page_loads;  // Navigate calls after the first
  };
  const std::vector<Case> cases = {
      {"every frame found by the top document", true, L"1", true, 0},
      {"a frame the top document cannot reach", true, L"0", true, 1},
      {"a runtime that names no frames", false, L"null", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness harness;
    harness.engine().offers_frame_infos = c.offers_frame_infos;
    harness.engine().script_result = c.script_result;
    std::vector<std::wstring> scripts, navigations;
    int reloads = -1;
    auto result = harness.run({window("main")}, "main", [&](platform::App&) {
      auto& view = harness.view("main");
      view.navigate_from_page(L"https://panel.example.com/hasta/7");
      view.fail_frame_process(
          {{L"onay", L"https://imza.example.com/form?id=3"}, {L"", L"https://harita.example.com/"}});
      pump_pending();
      scripts = view.executed_scripts;
      navigations = view.navigations;
      reloads = view.reloads;
    });
    ASSERT_TRUE(result) << result.error();
    ASSERT_EQ(scripts.size(), c.script_sent ? 1u : 0u);
    if (c.script_sent) {
      // The frames by name where they have one, else by address.
      EXPECT_NE(scripts[0].find(L"[\"onay\",\"https://imza.example.com/form?id=3\"]"), std::wstring::npos);
      EXPECT_NE(scripts[0].find(L"[\"\",\"https://harita.example.com/\"]"), std::wstring::npos);
    }
    ASSERT_EQ(navigations.size(), 1u + static_cast<std::size_t>(c.page_loads));
    if (c.page_loads > 0) EXPECT_EQ(navigations.back(), L"https://panel.example.com/hasta/7");
    EXPECT_EQ(reloads, 0);
  }
}

TEST(WindowsEngineFailures, FramesRenderersThatKeepEndingAreLoadedAgainOnlyWithinTheLimit) {
  Harness harness;
  harness.engine().script_result = L"1";
  std::size_t scripts = 0;
  auto result = harness.run({window("main")}, "main", [&](platform::App&) {
    auto& view = harness.view("main");
    for (int i = 0; i < 6; ++i) {
      view.fail_frame_process({{L"onay", L"https://imza.example.com/form"}});
      pump_pending();
    }
    scripts = view.executed_scripts.size();
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(scripts, shared::CrashRecovery::most_reloads);
}

TEST(WindowsEngineFailures, AHangShorterThanAFewReportsIsLeftToEnd) {
  Harness harness;
  int reloads = -1;
  auto result = harness.run({window("main")}, "main", [&](platform::App&) {
    auto& view = harness.view("main");
    for (std::size_t report = 1; report < UnresponsivePage::reports_before_reload; ++report)
      view.fail_process(unresponsive);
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

// A newer runtime installed while the program runs is taken up at the next
// moment nobody is working: a new environment, and every window's view
// made again on its page. Not while the main window is on screen (a form
// may hold the user's input), nor while a download or a print window is
// open; when the main window is hidden or the session locked.
TEST(WindowsEngineFailures, ANewerRuntimeIsTakenUpOnlyWhenNobodyIsWorking) {
  struct Case {
    const char* what;
    bool shown;
    bool download;
    bool print_window;
    std::function<void(platform::App&)> then;  // after which it is taken up
  };
  const std::vector<Case> cases = {
      {"the main window hidden", false, false, false, {}},
      {"shown, until it is hidden", true, false, false, [](platform::App& app) { (void)app.hide("main"); }},
      {"shown, until the session is locked", true, false, false,
       [](platform::App&) {
         SendMessageW(FindWindowW(L"Pelikent.Tray", nullptr), WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0);
       }},
      {"hidden with a download in flight, until it ends", false, true, false, {}},
      {"hidden with a print window, until it closes", false, false, true,
       [](platform::App& app) { (void)app.close("print-0"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness harness;
    platform::WindowDefinition main = window("main");
    main.visible = c.shown;
    main.download = [](platform::DownloadEvent&) {};
    std::vector<int> versions_before, versions_after;
    std::vector<std::wstring> new_navigations;
    std::size_t main_views = 0;
    auto result = harness.run({main}, "main", [&](platform::App& app) {
      platform::TrayDefinition tray;
      tray.id = "pelikent-tray";
      tray.icon = platform::Icon{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 255)};
      tray.tooltip = "Pelikent";
      ASSERT_TRUE(app.create_tray(tray));
      auto& view = harness.view("main");
      HWND main_window = view.parent();
      view.navigate_from_page(L"https://panel.example.com/hasta/7");
      webview2_double::DownloadStart download;
      if (c.download) download = view.start_download(L"https://panel.example.com/rapor.pdf", L"C:\\x\\rapor.pdf");
      if (c.print_window) {
        ASSERT_TRUE(app.create_window(window("print-0", "print.html")));
        pump_until([&] { return harness.engine().view_titled("print-0") != nullptr; }, guard);
      }
      harness.engine().new_browser_version();
      pump_pending();
      versions_before = harness.engine().environment_versions;
      if (c.then) c.then(app);
      if (c.download) download.operation->finish(COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED, "x");
      if (c.download) (void)app.hide("main");  // the next moment it is out of sight
      pump_until([&] { return views_of(harness, main_window).size() == 2; }, guard);
      pump_until([&] { return !views_of(harness, main_window).back()->navigations.empty(); }, guard);
      versions_after = harness.engine().environment_versions;
      main_views = views_of(harness, main_window).size();
      if (main_views == 2) new_navigations = views_of(harness, main_window).back()->navigations;
    });
    ASSERT_TRUE(result) << result.error();
    const bool waits = c.shown || c.download || c.print_window;
    EXPECT_EQ(versions_before, waits ? std::vector<int>{0} : (std::vector<int>{0, 1}));
    EXPECT_EQ(versions_after, (std::vector<int>{0, 1}));
    ASSERT_EQ(main_views, 2u) << "the main window's view was not made again";
    EXPECT_EQ(new_navigations, std::vector<std::wstring>{L"https://panel.example.com/hasta/7"});
  }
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
    (void)app.eval("main", "document.title");                               // waits for the new view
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
  for (const auto& [label, kind] : harness.window_events)
    EXPECT_NE(kind, platform::WindowEventKind::destroyed) << label;
  const auto main_finished =
      std::find(harness.page_loads.begin() + static_cast<std::ptrdiff_t>(loads_before), harness.page_loads.end(),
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
            return harness.engine().environments_made == made && views.size() == end + 2 && !views.back()->closed() &&
                   !views.back()->navigations.empty();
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
