// A window whose web process ends on its own loads its page again: the last
// address that committed, a few times at most in a short while.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "backend_run.hpp"
#include "backends/shared/crash_recovery.hpp"
#include "test_server.hpp"

namespace pelikent::testing {
namespace {

// A page that tells the test each time it runs, with its own address.
ServedPage loaded_page(const std::string& extra_script = "") {
  return ServedPage{.body = std::string("<!doctype html><script>") + page_helpers +
                            "call('loaded', location.pathname);" + extra_script + "</script>",
                    .headers = {}};
}

// The web processes of this program that are still running.
std::vector<pid_t> web_processes() {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "<pid> (<comm>) <state> <ppid> …"; comm is cut to 15 characters.
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == getpid() && state != 'Z' && line.substr(open + 1, close - open - 1) == "WebKitWebProces")
      found.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return found;
}

// Counts the view's terminations with their reasons, as the engine reports them.
struct Terminations {
  std::vector<WebKitWebProcessTerminationReason> reasons;

  void watch_window_titled(const std::string& title) {
    GList* all = gtk_window_list_toplevels();
    for (GList* item = all; item != nullptr; item = item->next) {
      if (gtk_window_get_title(GTK_WINDOW(item->data)) != title) continue;
      g_signal_connect(gtk_bin_get_child(GTK_BIN(item->data)), "web-process-terminated",
                       G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
                         static_cast<Terminations*>(data)->reasons.push_back(reason);
                       }),
                       this);
    }
    g_list_free(all);
  }
};

platform::WindowDefinition watched_window(const std::string& url, bool visible) {
  auto definition = BackendRun::window("main", url);
  definition.title = "watched";
  definition.visible = visible;
  return definition;
}

struct RedirectCase {
  const char* name;
  bool refuses_files;  // a navigation hook like the main window's
};

void PrintTo(const RedirectCase& c, std::ostream* out) { *out << c.name; }

class CrashingRedirect : public ::testing::TestWithParam<RedirectCase> {};

// WebKitGTK 2.50's web process goes down when an http page is redirected to
// a file: address, whether or not the window's hook would refuse it.
TEST_P(CrashingRedirect, BringsThePageBack) {
  BackendRun backend;
  TestServer server;
  server.add("/page.html", loaded_page());
  server.add("/to-file", ServedPage{.status = 302, .body = "", .headers = {{"Location", "file:///etc/passwd"}}});
  auto definition = watched_window(server.origin() + "/page.html", true);
  std::vector<std::string> judged;
  if (GetParam().refuses_files)
    definition.navigation = [&judged](std::string_view url) {
      judged.emplace_back(url);
      return !url.starts_with("file:");
    };
  backend.manifest.start_windows.push_back(definition);
  Terminations terminations;
  std::vector<std::string> loaded;
  backend.setup = [&](platform::App&) -> platform::Result<> {
    terminations.watch_window_titled("watched");
    return {};
  };
  backend.commands["loaded"] = [&](platform::App& app, const RecordedCall& call) {
    loaded.push_back(call.args);
    if (loaded.size() == 1) (void)app.eval("main", "location.href = '/to-file'");
    if (loaded.size() == 2) after(300, [&app] { app.exit(0); });
    return platform::Reply{true, "null"};
  };

  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out) << "page runs: " << ::testing::PrintToString(loaded)
                                  << ", web process terminations: " << terminations.reasons.size();
  EXPECT_EQ(terminations.reasons, std::vector{WEBKIT_WEB_PROCESS_CRASHED});
  EXPECT_EQ(loaded, (std::vector<std::string>{R"("/page.html")", R"("/page.html")"}));
  EXPECT_EQ(server.requested(), (std::vector<std::string>{"/page.html", "/to-file", "/page.html"}));
  for (const std::string& url : judged) EXPECT_FALSE(url.starts_with("file:")) << "the hook saw " << url;
}

INSTANTIATE_TEST_SUITE_P(CrashRecovery, CrashingRedirect,
                         ::testing::Values(RedirectCase{"no_hook", false}, RedirectCase{"hook_refusing_files", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Killed from outside while hidden (the main window in the tray): the page
// that came back is the last one that committed, not the start address.
TEST(CrashRecovery, KilledWebProcessBringsBackTheLastCommittedPageOfAHiddenWindow) {
  BackendRun backend;
  TestServer server;
  server.add("/first.html", loaded_page("location.href = '/second.html';"));
  server.add("/second.html", loaded_page());
  backend.manifest.start_windows.push_back(watched_window(server.origin() + "/first.html", false));
  Terminations terminations;
  std::vector<std::string> loaded;
  std::vector<pid_t> killed;
  backend.setup = [&](platform::App&) -> platform::Result<> {
    terminations.watch_window_titled("watched");
    return {};
  };
  backend.commands["loaded"] = [&](platform::App&, const RecordedCall& call) {
    loaded.push_back(call.args);
    if (loaded.size() == 2) {
      killed = web_processes();
      for (pid_t pid : killed) kill(pid, SIGKILL);
    }
    return platform::Reply{true, "null"};
  };
  // The page that came back has run its script and finished loading (its
  // load ends after the script has run, later still on a loaded machine):
  // a little more time shows whether any further load follows.
  int finished_loads = 0;
  backend.on_page_load = [&](platform::App& app, const PageLoad& load) {
    if (load.phase == platform::LoadPhase::finished && ++finished_loads == 3) after(300, [&app] { app.exit(0); });
  };

  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  std::string phases;
  for (const PageLoad& load : backend.page_loads)
    phases += std::string(load.phase == platform::LoadPhase::started ? " started " : " finished ") +
              load.url.substr(server.origin().size());
  ASSERT_FALSE(backend.timed_out) << "page runs: " << ::testing::PrintToString(loaded) << ", loads:" << phases
                                  << ", terminations: " << terminations.reasons.size();
  // The view's own, and any the engine keeps ready for later navigations.
  EXPECT_GE(killed.size(), 1u);
  EXPECT_EQ(terminations.reasons, std::vector{WEBKIT_WEB_PROCESS_CRASHED});
  EXPECT_EQ(loaded, (std::vector<std::string>{R"("/first.html")", R"("/second.html")", R"("/second.html")"}));
  EXPECT_EQ(server.requested(), (std::vector<std::string>{"/first.html", "/second.html", "/second.html"}));
  // Every load reported started is reported finished, once, also the one
  // whose process was killed before it finished.
  EXPECT_EQ(phases,
            " started /first.html finished /first.html started /second.html finished /second.html"
            " started /second.html finished /second.html");
}

// A port that takes connections and never answers: what it serves stays loading.
class SilentPort {
 public:
  SilentPort() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(socket_, reinterpret_cast<sockaddr*>(&address), size) == 0 && listen(socket_, 16) == 0 &&
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
      port_ = ntohs(address.sin_port);
  }
  ~SilentPort() { close(socket_); }
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;
  int port() const { return port_; }

 private:
  int socket_;
  int port_ = 0;
};

// Killed while its page is still loading (an image that never comes): the
// load that was going on is reported finished before the page loads again,
// as every load reported started is.
TEST(CrashRecovery, ALoadCutShortByItsProcessEndingIsReportedFinished) {
  BackendRun backend;
  TestServer server;
  SilentPort silent;
  ASSERT_NE(silent.port(), 0);
  server.add("/held.html",
             ServedPage{.body = "<!doctype html><img src=\"http://127.0.0.1:" + std::to_string(silent.port()) +
                                "/never.png\"><script>" + page_helpers + "call('loaded', location.pathname);</script>",
                        .headers = {}});
  backend.manifest.start_windows.push_back(watched_window(server.origin() + "/held.html", false));
  int runs = 0;
  backend.commands["loaded"] = [&](platform::App& app, const RecordedCall&) {
    if (++runs == 1)
      for (pid_t pid : web_processes()) kill(pid, SIGKILL);
    if (runs == 2) after(300, [&app] { app.exit(0); });
    return platform::Reply{true, "null"};
  };

  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out) << "page runs: " << runs;
  std::vector<std::pair<platform::LoadPhase, std::string>> phases;
  for (const PageLoad& load : backend.page_loads)
    phases.emplace_back(load.phase, load.url.substr(server.origin().size()));
  using platform::LoadPhase;
  EXPECT_EQ(phases, (std::vector<std::pair<LoadPhase, std::string>>{{LoadPhase::started, "/held.html"},
                                                                    {LoadPhase::finished, "/held.html"},
                                                                    {LoadPhase::started, "/held.html"}}));
}

// A page whose web process dies every time it loads is loaded again only a
// few times, then left alone.
TEST(CrashRecovery, PageThatKeepsTakingItsProcessDownIsReloadedOnlyAFewTimes) {
  BackendRun backend;
  TestServer server;
  server.add("/page.html", loaded_page());
  backend.manifest.start_windows.push_back(watched_window(server.origin() + "/page.html", true));
  Terminations terminations;
  int runs = 0;
  backend.setup = [&](platform::App&) -> platform::Result<> {
    terminations.watch_window_titled("watched");
    return {};
  };
  backend.commands["loaded"] = [&](platform::App& app, const RecordedCall&) {
    ++runs;
    for (pid_t pid : web_processes()) kill(pid, SIGKILL);
    // The last allowed reload has run: give a further one time to show up.
    if (runs == 1 + static_cast<int>(shared::CrashRecovery::most_reloads)) after(3000, [&app] { app.exit(0); });
    return platform::Reply{true, "null"};
  };

  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out) << "page runs: " << runs;
  EXPECT_EQ(runs, 1 + static_cast<int>(shared::CrashRecovery::most_reloads));
  EXPECT_EQ(terminations.reasons.size(), 1 + shared::CrashRecovery::most_reloads);
  EXPECT_EQ(server.requested().size(), 1 + shared::CrashRecovery::most_reloads);
}

// The question a hung page brings, if it is up: WebKit reports the hang
// through the view's is-web-process-responsive.
GtkMessageDialog* hang_question() {
  GtkMessageDialog* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* item = all; item != nullptr; item = item->next)
    if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)) &&
        gtk_window_get_title(GTK_WINDOW(item->data)) != nullptr &&
        gtk_window_get_title(GTK_WINDOW(item->data)) == std::string("Pelikent yanıt vermiyor"))
      found = GTK_MESSAGE_DIALOG(item->data);
  g_list_free(all);
  return found;
}

// The question's text and its buttons' labels.
std::vector<std::string> texts_of(GtkMessageDialog* dialog) {
  gchar* text = nullptr;
  g_object_get(dialog, "text", &text, nullptr);
  std::vector<std::string> texts{text != nullptr ? text : ""};
  g_free(text);
  for (gint response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_ACCEPT}) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
    texts.emplace_back(button != nullptr ? gtk_button_get_label(GTK_BUTTON(button)) : "");
  }
  return texts;
}

// A click into the window titled `title`, as the user tries a page that
// hangs: WebKit finds its web process unresponsive when an event it sent
// goes unanswered for a few seconds.
void click_into(const std::string& title) {
  GList* all = gtk_window_list_toplevels();
  for (GList* item = all; item != nullptr; item = item->next) {
    const gchar* shown_title = gtk_window_get_title(GTK_WINDOW(item->data));
    if (shown_title == nullptr || shown_title != title || !GTK_IS_BIN(item->data)) continue;
    GtkWidget* view = gtk_bin_get_child(GTK_BIN(item->data));
    GdkWindow* window = gtk_widget_get_window(view);
    if (window == nullptr) continue;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(view)));
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
      GdkEvent* event = gdk_event_new(type);
      event->button.window = GDK_WINDOW(g_object_ref(window));
      event->button.send_event = TRUE;
      event->button.time = GDK_CURRENT_TIME;
      event->button.x = 50;
      event->button.y = 50;
      event->button.button = 1;
      gdk_event_set_device(event, pointer);
      gtk_widget_event(view, event);
      gdk_event_free(event);
    }
  }
  g_list_free(all);
}

// Clicks into the page now and then until the question is up.
void click_until_asked() {
  every(1000, [] {
    if (hang_question() != nullptr) return true;
    click_into("watched");
    return false;
  });
}

const std::vector<std::string> hang_texts = {"Sayfa yanıt vermiyor. Beklemek mi, yeniden yüklemek mi istersiniz?",
                                             "Bekle", "Yeniden yükle"};

// A page in an endless script: WebKit finds its web process unresponsive
// after a few seconds. The user is asked; only the answer loads it again.
TEST(HungPage, AsksTheUserAndLoadsThePageAgainOnlyWhenTheUserSaysSo) {
  BackendRun backend;
  TestServer server;
  server.add("/busy.html", loaded_page("setTimeout(() => { while (true) {} }, 0);"));
  backend.manifest.start_windows.push_back(watched_window(server.origin() + "/busy.html", true));
  std::vector<std::string> loaded;
  std::size_t loads_when_asked = 0;
  std::vector<std::string> texts;
  backend.commands["loaded"] = [&](platform::App& app, const RecordedCall& call) {
    loaded.push_back(call.args);
    if (loaded.size() == 1) click_until_asked();
    if (loaded.size() == 1)
      every(100, [&] {
        GtkMessageDialog* question = hang_question();
        if (question == nullptr) return false;
        loads_when_asked = loaded.size();
        texts = texts_of(question);
        gtk_dialog_response(GTK_DIALOG(question), GTK_RESPONSE_ACCEPT);
        return true;
      });
    if (loaded.size() == 2) after(300, [&app] { app.exit(0); });
    return platform::Reply{true, "null"};
  };
  const auto status = backend.run(60);
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out) << "page runs: " << loaded.size() << ", asked: " << (loads_when_asked > 0);
  EXPECT_EQ(loads_when_asked, 1u) << "loaded again before the answer";
  EXPECT_EQ(texts, hang_texts);
  EXPECT_EQ(loaded, (std::vector<std::string>{R"("/busy.html")", R"("/busy.html")"}));
}

// The page's script ends after a while by itself: the question closes when
// the web process answers again, and nothing is loaded again.
TEST(HungPage, AQuestionClosesWhenThePageAnswersAgain) {
  BackendRun backend;
  TestServer server;
  server.add(
      "/slow.html",
      loaded_page("setTimeout(() => { const end = Date.now() + 12000; while (Date.now() < end) {} call('done', '');"
                  " }, 0);"));
  backend.manifest.start_windows.push_back(watched_window(server.origin() + "/slow.html", true));
  int loads = 0;
  bool asked = false, closed = false;
  backend.commands["loaded"] = [&](platform::App&, const RecordedCall&) {
    if (++loads == 1) click_until_asked();
    if (loads == 1)
      every(100, [&] {
        if (hang_question() == nullptr) return false;
        asked = true;
        return true;
      });
    return platform::Reply{true, "null"};
  };
  backend.commands["done"] = [&](platform::App& app, const RecordedCall&) {
    every(100, [&] {
      if (hang_question() != nullptr) return false;
      closed = true;
      after(1000, [&app] { app.exit(0); });
      return true;
    });
    return platform::Reply{true, "null"};
  };
  const auto status = backend.run(60);
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out) << "asked: " << asked << ", closed: " << closed;
  EXPECT_TRUE(asked) << "the hang was never asked about";
  EXPECT_TRUE(closed);
  EXPECT_EQ(loads, 1) << "loaded again unasked";
}

TEST(CrashRecovery, CountsReloadsInASlidingWindow) {
  using namespace std::chrono_literals;
  shared::CrashRecovery recovery;
  const auto start = shared::CrashRecovery::Clock::time_point{} + 1h;
  const struct {
    std::chrono::milliseconds at;
    bool allowed;
  } steps[] = {
      {0ms, true},      {1000ms, true},   {2000ms, true},  // three within the window
      {3000ms, false},                                     // a fourth is not
      {29999ms, false},                                    // the first still counts
      {30000ms, true},                                     // … until 30 s have passed since it
      {30500ms, false},                                    // refused ones are not counted: 1 s, 2 s, 30 s
      {32000ms, true},                                     // 1 s and 2 s are out now: 30 s, 32 s
      {32001ms, true},  {32002ms, false},
  };
  for (const auto& step : steps)
    EXPECT_EQ(recovery.reload_allowed(start + step.at), step.allowed) << step.at.count() << " ms";
}

}  // namespace
}  // namespace pelikent::testing
