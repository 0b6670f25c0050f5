// Who may call what, with the program's real command handler and permission
// set in front of the real engine: the splash page may use the core's page
// commands and nothing of the shell's own; a print window may call nothing;
// the main window calls the shell's commands only from the origins it is
// granted.
#include <gtest/gtest.h>

#include <fstream>

#include "backend_run.hpp"
#include "core/command_handler.hpp"
#include "page-scripts/page_scripts.hpp"
#include "test_server.hpp"

namespace pelikent::testing {
namespace {

std::string page(const std::string& script) {
  return std::string("<!doctype html><meta charset=utf-8><script>") + page_helpers + "(async () => {" + script +
         "})();</script>";
}

// Each page tries to save a file named after itself and to read its window's
// inner size, then reports what it got.
std::string save_and_size(const std::string& name) {
  return "const results = { page: '" + name +
         "' };"
         "results.save = await settle(call('save_download', { name: '" +
         name + ".txt', data: btoa('" + name +
         "') }));"
         "results.size = await settle(call('core:window|inner_size', {}));";
}

const std::string splash_script = save_and_size("splash") + R"js(
results.page_size = [innerWidth, innerHeight];
results.print = await settle(call('print_page', {}));
const delivered = new Promise((resolve) => window.__PELIKENT_EVENTS__.listen('hazir', resolve));
results.emit = await settle(window.__PELIKENT_EVENTS__.emit('hazir', { kim: 'açılış' }));
results.event = await delivered;
await report(results);
)js";

const std::string print_script = save_and_size("print") + R"js(
results.print = await settle(call('print_page', {}));
await report(results);
)js";

// The main window starts on a page of the shell's own origin, which the main
// window's grants cover too, then goes to the remote page (a remote page
// cannot go to a local one: the shell's scheme is local).
const std::string main_remote_script = save_and_size("remote") + R"js(
results.listen = await settle(window.__PELIKENT_EVENTS__.listen('hazir', () => {}));
await report(results);
)js";

std::string main_local_script(const std::string& remote_page) {
  return save_and_size("local") + "await report(results); location.href = '" + remote_page + "';";
}

std::string refusal(const std::string& command) {
  return R"({"error":"Command )" + command + R"( not allowed by ACL"})";
}

TEST(RealPermissions, SplashAndPrintWindowsMayNotSaveTheMainWindowOnlyFromItsGrantedOrigins) {
  BackendRun backend;
  TestServer server;  // on some free port: not the granted http://localhost:3001
  server.add("/panel.html", ServedPage{.body = page(main_remote_script), .headers = {}});
  backend.add_page("/splash.html", page(splash_script));
  backend.add_page("/print.html", page(print_script));
  backend.add_page("/main-local.html", page(main_local_script(server.origin() + "/panel.html")));
  backend.application.platform_page_scripts = {std::string(page_scripts::core_events())};

  const std::filesystem::path downloads = backend.home / "İndirilenler";
  std::filesystem::create_directories(downloads);
  std::filesystem::create_directories(backend.home / "config");
  std::ofstream(backend.home / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/İndirilenler\"\n";

  auto splash = BackendRun::window("splash", "splash.html");
  splash.inner_size = {460, 340};
  splash.resizable = false;
  splash.decorations = false;
  backend.manifest.start_windows.push_back(splash);
  backend.setup = [&](platform::App& app) -> platform::Result<> {
    if (auto made = app.create_window(BackendRun::window("print-0", "print.html")); !made) return made;
    auto main = BackendRun::window("main", "main-local.html");
    main.inner_size = {1100, 720};
    main.visible = false;
    return app.create_window(main);
  };
  // Everything but the test's own "report" goes through the program's handler.
  const platform::CommandHandler handler = make_command_handler();
  for (const char* command : {"save_download", "print_page", "core:window|inner_size", "core:event|listen",
                              "core:event|unlisten", "core:event|emit"})
    backend.commands[command] = [&](platform::App& app, RecordedCall& call) {
      return handler(app, call.caller, call.command, call.args);
    };
  backend.reports_to_end = 4;

  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out) << "reports: " << ::testing::PrintToString(backend.reports);
  std::map<std::string, std::string> report_of;
  for (const std::string& report : backend.reports) report_of[report.substr(0, report.find(','))] = report;

  EXPECT_EQ(report_of[R"({"page":"splash")"],
            R"({"page":"splash","save":)" + refusal("save_download") +
                R"(,"size":{"value":{"width":460,"height":340}},"page_size":[460,340],"print":)" +
                refusal("print_page") +
                R"(,"emit":{"value":null},"event":{"event":"hazir","payload":{"kim":"açılış"}}})");
  EXPECT_EQ(report_of[R"({"page":"print")"], R"({"page":"print","save":)" + refusal("save_download") + R"(,"size":)" +
                                                 refusal("core:window|inner_size") + R"(,"print":)" +
                                                 refusal("print_page") + "}");
  EXPECT_EQ(report_of[R"({"page":"remote")"], R"({"page":"remote","save":)" + refusal("save_download") + R"(,"size":)" +
                                                  refusal("core:window|inner_size") + R"(,"listen":)" +
                                                  refusal("core:event|listen") + "}");
  EXPECT_EQ(report_of[R"({"page":"local")"],
            R"({"page":"local","save":{"value":"local.txt"},"size":)" + refusal("core:window|inner_size") + "}");

  // Only the allowed call wrote anything.
  std::vector<std::string> saved;
  for (const auto& entry : std::filesystem::directory_iterator(downloads)) saved.push_back(entry.path().filename());
  EXPECT_EQ(saved, std::vector<std::string>{"local.txt"});
  std::ifstream written(downloads / "local.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "local");

  // The calls came from where the engine says, not from what pages claim.
  std::set<std::string> callers;
  for (const RecordedCall& call : backend.calls) callers.insert(describe(call.caller));
  EXPECT_EQ(callers, (std::set<std::string>{
                         "window=splash webview=splash origin=pelikent://app local=yes",
                         "window=print-0 webview=print-0 origin=pelikent://app local=yes",
                         "window=main webview=main origin=" + server.origin() + " local=no",
                         "window=main webview=main origin=pelikent://app local=yes",
                     }));
}

}  // namespace
}  // namespace pelikent::testing
