// The whole program under Wine: pelikent.exe's own run() (core and Windows
// backend, as released) with the engine double where the runtime stands,
// started as a process of its own and walked through the spine's journeys
// from outside, as a user and the engine would: its windows read through
// Win32, its tray icon through a stand-in taskbar, its files off a Downloads
// folder of the test's own, and the engine's events raised through the
// double's control channel (control_protocol.hpp). Every page load waits
// until this test finishes it.
//
// The tests are the steps of one journey through one run of the program, in
// order; each needs the ones before it.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "backends/windows/wide_text.hpp"
#include "desk.hpp"
#include "engine_control.hpp"
#include "program_run.hpp"
#include "test_support.hpp"

namespace pelikent::program_tests {
namespace {

using namespace std::chrono_literals;
using testing::read_file;
using testing::TaskbarCall;
using testing::utf8_path;
using testing::windows_path;
using windows::utf8_from_wide;

const std::string panel = "https://" PELIKENT_PANEL_HOST;
const std::string local_origin = "http://pelikent.localhost";
const std::string user_agent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 "
    "Safari/605.1.15 PelikentDesktop/1.0";

std::string text(const WCHAR* field) { return utf8_from_wide(field); }

// A web message as the page side of the bridge (bridge.js) sends it.
std::string bridge_call(int id, std::string_view command, std::string_view record) {
  return "pelikent:" + std::to_string(id) + ":" + std::string(command) + "\n" + std::string(record);
}

std::string reply(int id, bool ok, std::string_view value) {
  return "{\"pelikent_reply\":\"" + std::to_string(id) + "\",\"ok\":" + (ok ? "true" : "false") +
         ",\"value\":" + std::string(value) + "}";
}

std::vector<std::string> files_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(testing::utf8_of(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

// One run of the program for a suite's tests, which are its steps in order
// (`Suite` gives each suite a run of its own).
template <class Suite>
class OneRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { program = new ProgramRun(PELIKENT_ON_DOUBLE_EXE); }
  static void TearDownTestSuite() {
    delete program;
    program = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(program->started()) << "the program did not start, or has no control channel"; }
  // A failed step whose program no longer answers at all, while it runs:
  // the hang Wine now and then leaves a program in on a loaded machine
  // (tests/support/wine/wine_run.sh), or a deadlock of its UI thread. The run
  // ends, with the status that has wine_run.sh run the journey once more;
  // a second time is the result.
  void TearDown() override {
    if (!this->HasFailure() || program == nullptr || !program->started() || program->answers()) return;
    std::printf("windows.program_tests: the program no longer answers; ending it and this run\n");
    delete program;
    program = nullptr;
    std::fflush(stdout);
    ExitProcess(program_stuck_status);
  }
  static constexpr UINT program_stuck_status = 75;

  static inline ProgramRun* program = nullptr;
};

class Program : public OneRun<Program> {
 protected:
  // Views in the order the program makes them.
  static constexpr std::size_t splash_index = 0, main_index = 1, print_index = 2;
};

TEST_F(Program, ShowsTheSplashWindowOnItsLocalPage) {
  const std::optional<View> view = program->view_loading(splash_index);
  ASSERT_TRUE(view) << "no splash view";
  EXPECT_EQ(class_of(view->window), "PelikentShadowWindow");
  EXPECT_EQ(title_of(view->window), "Pelikent");
  EXPECT_TRUE(shown(view->window));
  EXPECT_EQ(view->held, std::vector<std::string>{local_origin + "/splashscreen.html"});
  // The page is the asset table's copy of src/splashscreen.html, served by
  // the program itself.
  const control::Entries page =
      program->engine().ask({"resource", std::to_string(splash_index), local_origin + "/splashscreen.html"});
  EXPECT_EQ(first(page, "status"), "200");
  EXPECT_EQ(first(page, "body"),
            read_file(std::filesystem::path(windows_path(PELIKENT_SOURCE_DIR "/src/splashscreen.html"))).value_or("?"));
  EXPECT_EQ(program->finish(splash_index), 1u);
}

TEST_F(Program, MakesTheMainWindowHiddenOnTheLoginAddressWithTheUserAgent) {
  const std::optional<View> view = program->view_loading(main_index);
  ASSERT_TRUE(view) << "no main view";
  EXPECT_EQ(view->title, "Pelikent");
  EXPECT_EQ(class_of(view->window), "PelikentWindow");
  EXPECT_TRUE(IsWindow(view->window));
  EXPECT_FALSE(IsWindowVisible(view->window));
  EXPECT_EQ(view->held, std::vector<std::string>{panel + "/login"});
  EXPECT_EQ(view->user_agent, std::optional(user_agent));
  // Every page script is in place before the first document.
  ASSERT_EQ(view->scripts_completed_at_navigate.size(), 1u);
  EXPECT_EQ(view->scripts_completed_at_navigate[0], view->scripts.size());
}

TEST_F(Program, HandsOverToTheMainWindowNoEarlierThan1200MillisecondsAfterStart) {
  const std::optional<View> splash_view = program->view(splash_index);
  const std::optional<View> main_view = program->view(main_index);
  ASSERT_TRUE(splash_view && main_view);
  HWND splash_window = splash_view->window, main_window = main_view->window;
  // Not before the main window's page has loaded.
  EXPECT_FALSE(IsWindowVisible(main_window));
  EXPECT_TRUE(shown(splash_window));
  const auto finished = Clock::now();
  ASSERT_EQ(program->finish(main_index), 1u);
  ASSERT_TRUE(wait_until([&] { return shown(main_window); })) << "the main window was never shown";
  const auto shown_at = Clock::now();
  // The program's start instant comes after the launch, so a hand-over that
  // keeps to the minimum is never seen earlier than this.
  EXPECT_GE(shown_at - program->launched(), 1200ms);
  if (finished - program->launched() >= 1200ms)
    std::printf("note: the page load was finished %lld ms after the launch, past the minimum already\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(finished - program->launched()).count()));
  EXPECT_TRUE(wait_until([&] { return GetForegroundWindow() == main_window; }, 10s)) << "the main window has no focus";
  EXPECT_TRUE(wait_until([&] { return !IsWindow(splash_window); }, 10s)) << "the splash window is still there";
}

TEST_F(Program, AddsTheTrayIcon) {
  ASSERT_TRUE(wait_until([&] { return program->taskbar_call(NIM_SETVERSION).has_value(); }));
  const TaskbarCall add = *program->taskbar_call(NIM_ADD);
  HWND icon_window = reinterpret_cast<HWND>(static_cast<LONG_PTR>(add.record.window));
  DWORD owner = 0;
  GetWindowThreadProcessId(icon_window, &owner);
  EXPECT_EQ(owner, program->process_id());
  EXPECT_EQ(text(add.record.tip), "Pelikent");
  EXPECT_EQ(add.record.flags & (NIF_MESSAGE | NIF_ICON | NIF_TIP), static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP));
  EXPECT_GT(add.record.width, 0u);
  EXPECT_FALSE(add.colour.empty());  // the program's icon
  EXPECT_EQ(program->taskbar_call(NIM_SETVERSION)->record.version, static_cast<UINT>(NOTIFYICON_VERSION_4));
}

TEST_F(Program, ClosingTheMainWindowHidesItAndALeftClickOnTheTrayIconShowsIt) {
  HWND main_window = program->view(main_index).value_or(View{}).window;
  ASSERT_TRUE(shown(main_window));
  // The title bar's close button.
  PostMessageW(main_window, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_TRUE(wait_until([&] { return !IsWindowVisible(main_window); })) << "the main window is still shown";
  EXPECT_TRUE(IsWindow(main_window)) << "closed, not hidden";
  ASSERT_TRUE(program->tray_sends(WM_LBUTTONDOWN));
  ASSERT_TRUE(program->tray_sends(WM_LBUTTONUP));
  EXPECT_TRUE(wait_until([&] { return shown(main_window); })) << "the main window is still hidden";
  EXPECT_TRUE(wait_until([&] { return GetForegroundWindow() == main_window; }, 10s));
  // The same page, not loaded again.
  EXPECT_EQ(program->view(main_index).value_or(View{}).navigations.size(), 1u);
}

TEST_F(Program, ALeftClickBringsTheMainWindowBackFromBehindAnotherWindowAndFromTheTaskbar) {
  HWND main_window = program->view(main_index).value_or(View{}).window;
  ASSERT_TRUE(shown(main_window));
  // Another program's window in front: the main window stays shown behind it.
  OtherWindow other;
  ASSERT_TRUE(wait_until([&] { return GetForegroundWindow() == other.window(); }, 10s)) << "no other window in front";
  ASSERT_TRUE(program->tray_sends(WM_LBUTTONUP));
  EXPECT_TRUE(wait_until([&] { return GetForegroundWindow() == main_window; })) << "the main window stays behind";
  // Minimised to the taskbar.
  PostMessageW(main_window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_TRUE(wait_until([&] { return IsIconic(main_window) != FALSE; })) << "not minimised";
  ASSERT_TRUE(program->tray_sends(WM_LBUTTONUP));
  EXPECT_TRUE(wait_until([&] { return !IsIconic(main_window) && GetForegroundWindow() == main_window; }))
      << "the main window stays minimised";
}

TEST_F(Program, SaveDownloadFromThePanelWritesIntoTheDownloadsFolderWithABalloon) {
  const std::size_t calls_before = program->taskbar_calls().size();
  // "Rapor ğüş" in Base64 of its UTF-8 bytes.
  const std::vector<std::string> got = program->post(
      main_index, bridge_call(1, "save_download", R"({"name":"rapor ğüş.txt","data":"UmFwb3IgxJ/DvMWf"})"));
  EXPECT_EQ(got, std::vector<std::string>{reply(1, true, "\"rapor ğüş.txt\"")});
  EXPECT_EQ(read_file(program->downloads() / utf8_path("rapor ğüş.txt")), std::optional<std::string>("Rapor ğüş"));
  const std::optional<TaskbarCall> balloon = program->taskbar_call(NIM_MODIFY, calls_before);
  ASSERT_TRUE(balloon) << "no balloon";
  EXPECT_TRUE(balloon->record.flags & NIF_INFO);
  EXPECT_EQ(text(balloon->record.info_title), "İndirme tamamlandı");
  EXPECT_EQ(text(balloon->record.info), "rapor ğüş.txt İndirilenler klasörüne kaydedildi.");
  // And the folder is shown (Wine's Explorer, on the Downloads folder); it is
  // closed again so that it takes the foreground from no later window.
  // Other programs of the prefix may show folders of their own meanwhile:
  // this one is known by its title.
  const std::wstring title = program->downloads().filename().wstring();
  HWND folder = nullptr;
  EXPECT_TRUE(wait_until([&] { return (folder = FindWindowW(L"ExplorerWClass", title.c_str())) != nullptr; }, 30s))
      << "the Downloads folder is not shown";
  if (folder != nullptr) {
    PostMessageW(folder, WM_CLOSE, 0, 0);
    EXPECT_TRUE(wait_until([&] { return !IsWindow(folder); }, 30s)) << "the folder's window stays";
  }
}

TEST_F(Program, PrintHtmlOpensAPrintWindowWhosePageReceivesTheDocument) {
  const std::vector<std::string> got = program->post(
      main_index,
      bridge_call(2, "print_html", R"({"html":"<!doctype html><title>Fatura</title><p>\"Tutar\": 100 ₺</p>"})"));
  EXPECT_EQ(got, std::vector<std::string>{reply(2, true, "null")});
  const std::optional<View> view = program->view_loading(print_index);
  ASSERT_TRUE(view) << "no print window";
  EXPECT_EQ(title_of(view->window), "Yazdır");
  EXPECT_TRUE(shown(view->window));
  EXPECT_EQ(view->held, std::vector<std::string>{local_origin + "/print.html"});
  // The document is in the page before the page's own scripts run.
  const std::string global =
      R"(window.__PRINT_HTML__ = "<!doctype html><title>Fatura</title><p>\"Tutar\": 100 ₺</p>";)";
  EXPECT_TRUE(std::any_of(view->scripts.begin(), view->scripts.end(), [&](const std::string& script) {
    return script.find(global) != std::string::npos;
  })) << "no page script sets the document";
  ASSERT_EQ(view->scripts_completed_at_navigate.size(), 1u);
  EXPECT_EQ(view->scripts_completed_at_navigate[0], view->scripts.size());
  EXPECT_EQ(
      first(program->engine().ask({"resource", std::to_string(print_index), local_origin + "/print.html"}), "status"),
      "200");
  // Once its page has loaded, the print dialog.
  EXPECT_EQ(view->print_dialogs, 0);
  ASSERT_EQ(program->finish(print_index), 1u);
  EXPECT_TRUE(wait_until([&] { return program->view(print_index).value_or(View{}).print_dialogs == 1; }))
      << "no print dialog";
}

TEST_F(Program, ThePrintWindowHasTheFocusAndTheUsersCloseEndsIt) {
  HWND print_window = program->view(print_index).value_or(View{}).window;
  HWND main_window = program->view(main_index).value_or(View{}).window;
  ASSERT_TRUE(shown(print_window));
  EXPECT_TRUE(wait_until([&] { return GetForegroundWindow() == print_window; }, 10s))
      << "in front: " << class_of(GetForegroundWindow()) << " \"" << title_of(GetForegroundWindow()) << "\"";
  PostMessageW(print_window, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(wait_until([&] { return !IsWindow(print_window); })) << "the print window stays";
  EXPECT_TRUE(shown(main_window));
}

TEST_F(Program, PrintPageOpensThePrintDialogOfTheMainWindowAndThenReplies) {
  const std::vector<std::string> got = program->post(main_index, bridge_call(3, "print_page", ""));
  EXPECT_EQ(got, std::vector<std::string>{reply(3, true, "null")});
  // The reply says the dialog was opened: it is there when the reply is.
  EXPECT_EQ(program->view(main_index).value_or(View{}).print_dialogs, 1) << "no print dialog";
  EXPECT_EQ(program->view(print_index).value_or(View{}).print_dialogs, 1);  // the print window's one alone
}

TEST_F(Program, ACallFromAFrameOfAnotherOriginIsRefused) {
  const std::size_t calls_before = program->taskbar_calls().size();
  const std::vector<std::string> files_before = files_in(program->downloads());
  const std::string frame =
      first(program->engine().ask({"frame", std::to_string(main_index), "https://baska.example/sayfa"}), "frame");
  ASSERT_FALSE(frame.empty());
  const control::Entries got =
      program->engine().ask({"frame-post", std::to_string(main_index), frame,
                             bridge_call(4, "save_download", R"({"name":"kotu.txt","data":"UmFwb3IgxJ/DvMWf"})")});
  EXPECT_EQ(all(got, "posted"),
            std::vector<std::string>{reply(4, false, "\"Command save_download not allowed by ACL\"")});
  EXPECT_EQ(files_in(program->downloads()), files_before);
  EXPECT_EQ(program->taskbar_calls().size(), calls_before);  // no balloon
}

TEST_F(Program, TheTrayMenusQuitEndsTheProgramWithStatus0) {
  const DWORD process = program->process_id();
  ASSERT_TRUE(program->tray_sends(WM_CONTEXTMENU));
  HWND menu = nullptr;
  ASSERT_TRUE(wait_until([&] { return (menu = menu_of(process)) != nullptr; })) << "no menu";
  // Its third item, "Çıkış" (Wine's menus are the process's own: their
  // texts cannot be read from here; the tray's tests read them).
  for (int i = 0; i < 3; ++i) PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(program->exit_status(), std::optional<DWORD>(0));
  EXPECT_TRUE(program->taskbar_call(NIM_DELETE).has_value()) << "the icon stays in the notification area";
}

// The top-level windows of a process, shown or hidden (message-only
// windows are none).
std::vector<HWND> top_level_windows(DWORD process) {
  struct Search {
    DWORD process;
    std::vector<HWND> found;
  } search{process, {}};
  EnumWindows(
      [](HWND window, LPARAM l) -> BOOL {
        auto* s = reinterpret_cast<Search*>(l);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == s->process) s->found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A second run, ended by Windows as the Restart Manager ends a program
// whose files an installer replaces (and as log-off and shutdown do):
// WM_QUERYENDSESSION with ENDSESSION_CLOSEAPP to each top-level window,
// WM_ENDSESSION to each, then WM_CLOSE to what is left.
class ProgramEndedByTheSystem : public OneRun<ProgramEndedByTheSystem> {};

TEST_F(ProgramEndedByTheSystem, TheRestartManagersSequenceEndsItWithStatus0TheIconGoneNothingHalfWritten) {
  ASSERT_TRUE(program->view_loading(0)) << "no splash view";
  program->finish(0);
  ASSERT_TRUE(program->view_loading(1)) << "no main view";
  program->finish(1);
  ASSERT_TRUE(wait_until([&] { return program->taskbar_call(NIM_SETVERSION).has_value(); })) << "no tray icon";
  // A download in flight: its name held in the Downloads folder meanwhile.
  // Its address names no file; the engine's own choice does, numbered for
  // a name its own folder holds: the file is named as the engine named it,
  // without that number.
  const control::Entries started = program->engine().ask(
      {"download", "1", panel + "/api/disa-aktar?id=5", "C:\\users\\motor\\Downloads\\hasta-listesi (1).xlsx"});
  ASSERT_EQ(first(started, "handled"), "1");
  const std::filesystem::path held = program->downloads() / "hasta-listesi.xlsx";
  ASSERT_EQ(utf8_path(first(started, "path")).filename(), held.filename());
  ASSERT_TRUE(std::filesystem::exists(held));

  const std::vector<HWND> windows = top_level_windows(program->process_id());
  ASSERT_FALSE(windows.empty());
  for (HWND window : windows) {
    DWORD_PTR answer = 0;
    ASSERT_NE(SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP, SMTO_NORMAL, 10000, &answer), 0)
        << class_of(window) << " does not answer";
    EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE)) << class_of(window) << " keeps the session";
  }
  for (HWND window : windows) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP, SMTO_NORMAL, 10000, &ignored);
  }
  // The session may end as soon as the messages have returned: by then the
  // icon is out of the notification area and the download's held name free.
  EXPECT_TRUE(program->taskbar_call(NIM_DELETE).has_value()) << "the icon stays in the notification area";
  EXPECT_FALSE(std::filesystem::exists(held)) << "the download's empty file stays";
  for (HWND window : windows)
    if (IsWindow(window)) PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(program->exit_status(), std::optional<DWORD>(0));
  EXPECT_TRUE(files_in(program->downloads()).empty());
}

}  // namespace
}  // namespace pelikent::program_tests
