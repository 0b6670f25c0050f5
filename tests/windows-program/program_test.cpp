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
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "backends/windows/wide_text.hpp"
#include "control_protocol.hpp"
#include "stand_in_taskbar.hpp"
#include "test_support.hpp"

namespace pelikent::program_tests {
namespace {

namespace control = webview2_double::control;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using testing::read_file;
using testing::StandInTaskbar;
using testing::utf8_path;
using testing::TaskbarCall;
using testing::windows_path;
using testing::WindowsScratch;
using windows::utf8_from_wide;
using windows::wide_from_utf8;

const std::string panel = "https://" PELIKENT_PANEL_HOST;
const std::string local_origin = "http://pelikent.localhost";
const std::string user_agent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 "
    "Safari/605.1.15 PelikentDesktop/1.0";
// Bounds on a program under Wine on a loaded machine, not speed figures.
constexpr auto bound = 30s;

// --- this thread's messages: the stand-in taskbar and the double's answers ---

void pump_for(DWORD milliseconds) {
  MsgWaitForMultipleObjectsEx(0, nullptr, milliseconds, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

template <class Check>
bool wait_until(Check check, Clock::duration within = bound) {
  const auto until = Clock::now() + within;
  for (;;) {
    if (check()) return true;
    if (Clock::now() > until) return false;
    pump_for(10);
  }
}

// --- the double's control channel, from outside -------------------------------

class DoubleControl {
 public:
  DoubleControl() {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = &DoubleControl::procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"PelikentProgramTestAnswers";
    RegisterClassExW(&type);
    answers_window_ = CreateWindowExW(0, type.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      type.hInstance, nullptr);
    SetWindowLongPtrW(answers_window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~DoubleControl() { DestroyWindow(answers_window_); }

  // The control window of the program's process, once it has one.
  bool find(DWORD process) {
    return wait_until(
        [&] {
          for (HWND at = nullptr; (at = FindWindowExW(HWND_MESSAGE, at, control::window_class, nullptr)) != nullptr;) {
            DWORD owner = 0;
            GetWindowThreadProcessId(at, &owner);
            if (owner == process) {
              control_ = at;
              return true;
            }
          }
          return false;
        },
        60s);
  }

  control::Entries ask(std::initializer_list<std::string_view> request) {
    const std::string text = control::fields(request);
    const ULONG_PTR id = ++last_id_;
    COPYDATASTRUCT data{id, static_cast<DWORD>(text.size()), const_cast<char*>(text.data())};
    DWORD_PTR ignored = 0;
    if (!SendMessageTimeoutW(control_, WM_COPYDATA, reinterpret_cast<WPARAM>(answers_window_),
                             reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 30000, &ignored))
      return {{"error", "the program does not take the request"}};
    if (!wait_until([&] { return answers_.contains(id); })) return {{"error", "no answer from the program"}};
    control::Entries got = control::entries_of(answers_[id]);
    answers_.erase(id);
    return got;
  }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<DoubleControl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && message == WM_COPYDATA) {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(l);
      self->answers_[data->dwData] = std::string(static_cast<const char*>(data->lpData), data->cbData);
      return TRUE;
    }
    return DefWindowProcW(window, message, w, l);
  }

  HWND answers_window_ = nullptr;
  HWND control_ = nullptr;
  ULONG_PTR last_id_ = 0;
  std::map<ULONG_PTR, std::string> answers_;
};

std::string first(const control::Entries& entries, std::string_view key) {
  for (const auto& [k, v] : entries)
    if (k == key) return v;
  return {};
}

std::vector<std::string> all(const control::Entries& entries, std::string_view key) {
  std::vector<std::string> values;
  for (const auto& [k, v] : entries)
    if (k == key) values.push_back(v);
  return values;
}

// A web view as the double saw the glue handle it.
struct View {
  std::string title;
  HWND window = nullptr;
  std::string source;
  std::optional<std::string> user_agent;
  std::vector<std::string> navigations, held, scripts, posted;
  std::vector<std::size_t> scripts_completed_at_navigate;
  int print_dialogs = 0;
  int frames = 0;
};

// --- the windows, as Win32 shows them from outside ------------------------------

std::string class_of(HWND window) {
  wchar_t name[128] = {};
  GetClassNameW(window, name, 128);
  return utf8_from_wide(name);
}

std::string title_of(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return utf8_from_wide(text);
}

bool shown(HWND window) { return IsWindow(window) && IsWindowVisible(window); }

// A window of the test's own, shown in front of the program's.
class OtherWindow {
 public:
  OtherWindow() {
    WNDCLASSW type{};
    type.lpfnWndProc = DefWindowProcW;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"PelikentProgramTestOther";
    RegisterClassW(&type);
    window_ = CreateWindowExW(0, type.lpszClassName, L"Başka program", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                              nullptr, type.hInstance, nullptr);
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
  }
  ~OtherWindow() { DestroyWindow(window_); }
  OtherWindow(const OtherWindow&) = delete;
  OtherWindow& operator=(const OtherWindow&) = delete;
  HWND window() const { return window_; }

 private:
  HWND window_ = nullptr;
};

// The open menu of a process: the system's menu window class.
HWND menu_of(DWORD process) {
  for (HWND at = nullptr; (at = FindWindowExW(nullptr, at, L"#32768", nullptr)) != nullptr;) {
    DWORD owner = 0;
    GetWindowThreadProcessId(at, &owner);
    if (owner == process && IsWindowVisible(at)) return at;
  }
  return nullptr;
}

// --- one run of the program ------------------------------------------------------------

// The Downloads known folder of the prefix's user, pointed at a folder of the
// test's own for the run and put back after it.
class DownloadsHere {
 public:
  static constexpr const wchar_t* shell_folders =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  static constexpr const wchar_t* downloads_value = L"{374DE290-123F-4565-9164-39C4925E467B}";

  explicit DownloadsHere(const std::filesystem::path& folder) {
    RegCreateKeyExW(HKEY_CURRENT_USER, shell_folders, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
    DWORD size = sizeof saved_;
    had_value_ = RegQueryValueExW(key_, downloads_value, nullptr, &saved_type_, reinterpret_cast<BYTE*>(saved_),
                                  &size) == ERROR_SUCCESS;
    saved_size_ = size;
    const std::wstring path = folder.wstring();
    RegSetValueExW(key_, downloads_value, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
  }
  ~DownloadsHere() {
    if (had_value_)
      RegSetValueExW(key_, downloads_value, 0, saved_type_, reinterpret_cast<const BYTE*>(saved_), saved_size_);
    else
      RegDeleteValueW(key_, downloads_value);
    RegCloseKey(key_);
  }
  DownloadsHere(const DownloadsHere&) = delete;
  DownloadsHere& operator=(const DownloadsHere&) = delete;

 private:
  HKEY key_ = nullptr;
  bool had_value_ = false;
  DWORD saved_type_ = 0, saved_size_ = 0;
  wchar_t saved_[1024] = {};
};

struct ProgramRun {
  WindowsScratch scratch{"program-"};
  std::filesystem::path downloads = scratch / "İndirilenler";
  std::optional<DownloadsHere> downloads_here;
  std::vector<TaskbarCall> taskbar_calls;
  std::optional<StandInTaskbar> taskbar;
  DoubleControl engine;
  PROCESS_INFORMATION process{};
  bool started = false;
  Clock::time_point launched;

  ProgramRun() {
    std::filesystem::create_directory(downloads);
    downloads_here.emplace(downloads);
    taskbar.emplace(taskbar_calls);
    std::wstring command = testing::quoted(windows_path(PELIKENT_ON_DOUBLE_EXE));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Before the process exists: the program's start instant comes later.
    launched = Clock::now();
    started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &process) != 0;
    if (started) started = engine.find(process.dwProcessId);
  }
  ~ProgramRun() {
    if (process.hProcess != nullptr) {
      if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 99);
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
  }

  // Whether a program that still runs still handles its messages.
  bool answers() {
    if (WaitForSingleObject(process.hProcess, 0) != WAIT_TIMEOUT) return true;  // ended: no hang
    return first(engine.ask({"views"}), "error").empty();
  }

  std::optional<View> view(std::size_t index) {
    const control::Entries got = engine.ask({"view", std::to_string(index)});
    if (!first(got, "error").empty()) return std::nullopt;
    View v;
    v.title = first(got, "title");
    v.window = reinterpret_cast<HWND>(static_cast<LONG_PTR>(std::stoll(first(got, "window"))));
    v.source = first(got, "source");
    if (first(got, "has_user_agent") == "1") v.user_agent = first(got, "user_agent");
    v.navigations = all(got, "navigation");
    v.held = all(got, "held");
    v.scripts = all(got, "script");
    v.posted = all(got, "posted");
    for (const std::string& n : all(got, "scripts_completed_at_navigate")) v.scripts_completed_at_navigate.push_back(std::stoul(n));
    v.print_dialogs = std::stoi(first(got, "print_dialogs"));
    v.frames = std::stoi(first(got, "frames"));
    return v;
  }
  // The view once the program has made it and asked it to load its page.
  std::optional<View> view_loading(std::size_t index) {
    std::optional<View> found;
    wait_until([&] {
      found = view(index);
      return found && !found->held.empty();
    });
    return found;
  }
  std::size_t finish(std::size_t index) {
    return std::stoul("0" + first(engine.ask({"finish", std::to_string(index)}), "finished"));
  }
  // What the page got back while its message was handled.
  std::vector<std::string> post(std::size_t index, std::string_view message) {
    return all(engine.ask({"post", std::to_string(index), "-", message}), "posted");
  }

  std::optional<TaskbarCall> taskbar_call(ULONG_PTR command, std::size_t from = 0) {
    for (std::size_t i = from; i < taskbar_calls.size(); ++i)
      if (taskbar_calls[i].command == command) return taskbar_calls[i];
    return std::nullopt;
  }
  // The tray icon's messages, as the notification area sends them under
  // version 4: the event and the icon's id in lParam, the place in wParam.
  bool tray_sends(UINT event) {
    const std::optional<TaskbarCall> added = taskbar_call(NIM_ADD);
    if (!added) return false;
    HWND icon_window = reinterpret_cast<HWND>(static_cast<LONG_PTR>(added->record.window));
    return PostMessageW(icon_window, added->record.callback_message, MAKEWPARAM(100, 200),
                        MAKELPARAM(event, added->record.id)) != 0;
  }

  std::optional<DWORD> exit_status(Clock::duration within = bound) {
    if (!wait_until([&] { return WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0; }, within))
      return std::nullopt;
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    return status;
  }
};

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

class Program : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { program = new ProgramRun(); }
  static void TearDownTestSuite() {
    delete program;
    program = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(program->started) << "the program did not start, or has no control channel"; }
  // A failed step whose program no longer answers at all, while it runs:
  // the hang Wine now and then leaves a program in on a loaded machine
  // (tests/windows/wine_run.sh), or a deadlock of its UI thread. The run
  // ends, with the status that has wine_run.sh run the journey once more;
  // a second time is the result.
  void TearDown() override {
    if (!HasFailure() || program == nullptr || !program->started || program->answers()) return;
    std::printf("windows.program_tests: the program no longer answers; ending it and this run\n");
    delete program;
    program = nullptr;
    std::fflush(stdout);
    ExitProcess(program_stuck_status);
  }
  static constexpr UINT program_stuck_status = 75;

  static ProgramRun* program;
  // Views in the order the program makes them.
  static constexpr std::size_t splash_index = 0, main_index = 1, print_index = 2;
};

ProgramRun* Program::program = nullptr;

TEST_F(Program, ShowsTheSplashWindowOnItsLocalPage) {
  const std::optional<View> view = program->view_loading(splash_index);
  ASSERT_TRUE(view) << "no splash view";
  EXPECT_EQ(class_of(view->window), "PelikentShadowWindow");
  EXPECT_EQ(title_of(view->window), "Pelikent");
  EXPECT_TRUE(shown(view->window));
  EXPECT_EQ(view->held, std::vector<std::string>{local_origin + "/splashscreen.html"});
  // The page is the asset table's copy of src/splashscreen.html, served by
  // the program itself.
  const control::Entries page = program->engine.ask({"resource", "0", local_origin + "/splashscreen.html"});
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
  EXPECT_GE(shown_at - program->launched, 1200ms);
  if (finished - program->launched >= 1200ms)
    std::printf("note: the page load was finished %lld ms after the launch, past the minimum already\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(finished - program->launched).count()));
  EXPECT_TRUE(wait_until([&] { return GetForegroundWindow() == main_window; }, 10s)) << "the main window has no focus";
  EXPECT_TRUE(wait_until([&] { return !IsWindow(splash_window); }, 10s)) << "the splash window is still there";
}

TEST_F(Program, AddsTheTrayIcon) {
  ASSERT_TRUE(wait_until([&] { return program->taskbar_call(NIM_SETVERSION).has_value(); }));
  const TaskbarCall add = *program->taskbar_call(NIM_ADD);
  HWND icon_window = reinterpret_cast<HWND>(static_cast<LONG_PTR>(add.record.window));
  DWORD owner = 0;
  GetWindowThreadProcessId(icon_window, &owner);
  EXPECT_EQ(owner, program->process.dwProcessId);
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
  const std::size_t calls_before = program->taskbar_calls.size();
  // "Rapor ğüş" in Base64 of its UTF-8 bytes.
  const std::vector<std::string> got =
      program->post(main_index, bridge_call(1, "save_download", R"({"name":"rapor ğüş.txt","data":"UmFwb3IgxJ/DvMWf"})"));
  EXPECT_EQ(got, std::vector<std::string>{reply(1, true, "\"rapor ğüş.txt\"")});
  EXPECT_EQ(read_file(program->downloads / utf8_path("rapor ğüş.txt")), std::optional<std::string>("Rapor ğüş"));
  const std::optional<TaskbarCall> balloon = program->taskbar_call(NIM_MODIFY, calls_before);
  ASSERT_TRUE(balloon) << "no balloon";
  EXPECT_TRUE(balloon->record.flags & NIF_INFO);
  EXPECT_EQ(text(balloon->record.info_title), "İndirme tamamlandı");
  EXPECT_EQ(text(balloon->record.info), "rapor ğüş.txt İndirilenler klasörüne kaydedildi.");
}

TEST_F(Program, PrintHtmlOpensAPrintWindowWhosePageReceivesTheDocument) {
  const std::vector<std::string> got = program->post(
      main_index, bridge_call(2, "print_html", R"({"html":"<!doctype html><title>Fatura</title><p>\"Tutar\": 100 ₺</p>"})"));
  EXPECT_EQ(got, std::vector<std::string>{reply(2, true, "null")});
  const std::optional<View> view = program->view_loading(print_index);
  ASSERT_TRUE(view) << "no print window";
  EXPECT_EQ(title_of(view->window), "Yazdır");
  EXPECT_TRUE(shown(view->window));
  EXPECT_EQ(view->held, std::vector<std::string>{local_origin + "/print.html"});
  // The document is in the page before the page's own scripts run.
  const std::string global = R"(window.__PRINT_HTML__ = "<!doctype html><title>Fatura</title><p>\"Tutar\": 100 ₺</p>";)";
  EXPECT_TRUE(std::any_of(view->scripts.begin(), view->scripts.end(),
                          [&](const std::string& script) { return script.find(global) != std::string::npos; }))
      << "no page script sets the document";
  ASSERT_EQ(view->scripts_completed_at_navigate.size(), 1u);
  EXPECT_EQ(view->scripts_completed_at_navigate[0], view->scripts.size());
  EXPECT_EQ(first(program->engine.ask({"resource", std::to_string(print_index), local_origin + "/print.html"}), "status"), "200");
  // Once its page has loaded, the print dialog.
  EXPECT_EQ(view->print_dialogs, 0);
  ASSERT_EQ(program->finish(print_index), 1u);
  EXPECT_TRUE(wait_until([&] { return program->view(print_index).value_or(View{}).print_dialogs == 1; }))
      << "no print dialog";
}

TEST_F(Program, PrintPageRepliesAndThenOpensThePrintDialogOfTheMainWindow) {
  const std::vector<std::string> got = program->post(main_index, bridge_call(3, "print_page", ""));
  EXPECT_EQ(got, std::vector<std::string>{reply(3, true, "null")});
  EXPECT_TRUE(wait_until([&] { return program->view(main_index).value_or(View{}).print_dialogs == 1; }))
      << "no print dialog";
  EXPECT_EQ(program->view(print_index).value_or(View{}).print_dialogs, 1);  // the print window's one alone
}

TEST_F(Program, ACallFromAFrameOfAnotherOriginIsRefused) {
  const std::size_t calls_before = program->taskbar_calls.size();
  const std::vector<std::string> files_before = files_in(program->downloads);
  const std::string frame = first(program->engine.ask({"frame", std::to_string(main_index), "https://baska.example/sayfa"}), "frame");
  ASSERT_FALSE(frame.empty());
  const control::Entries got = program->engine.ask(
      {"frame-post", std::to_string(main_index), frame,
       bridge_call(4, "save_download", R"({"name":"kotu.txt","data":"UmFwb3IgxJ/DvMWf"})")});
  EXPECT_EQ(all(got, "posted"),
            std::vector<std::string>{reply(4, false, "\"Command save_download not allowed by ACL\"")});
  EXPECT_EQ(files_in(program->downloads), files_before);
  EXPECT_EQ(program->taskbar_calls.size(), calls_before);  // no balloon
}

TEST_F(Program, TheTrayMenusQuitEndsTheProgramWithStatus0) {
  const DWORD process = program->process.dwProcessId;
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

}  // namespace
}  // namespace pelikent::program_tests
