// What a page may not do to the windows: close a print window, load the
// shell's own pages from a remote document, or raise a credentials dialog
// for an address the window would never go to.
#include <gtest/gtest.h>

#include <set>

#include "authentication.hpp"
#include "backend_run.hpp"
#include "test_server.hpp"

namespace pelikent::testing {
namespace {

std::string script_page(const std::string& script) {
  return std::string("<!doctype html><meta charset=utf-8><script>") + page_helpers + script + "</script>";
}

TEST(WindowSafety, APageCannotCloseAWindowThatKeepsItsDocumentFromClosing) {
  BackendRun backend;
  const std::string closes = script_page("addEventListener('load', () => { window.close(); report('closed'); });");
  backend.add_page("/closes.html", closes);
  auto stays = BackendRun::window("print-0", "closes.html");
  stays.page_may_close = false;
  backend.manifest.start_windows.push_back(stays);
  backend.manifest.start_windows.push_back(BackendRun::window("other", "closes.html"));
  backend.reports_to_end = 100;  // the run ends below
  std::optional<bool> print_window_there, other_window_there;
  backend.setup = [&](platform::App& app) -> platform::Result<> {
    every(50, [&] {
      if (backend.reports.size() < 2) return false;
      // Long after both pages asked: a close runs from the loop at once.
      after(800, [&] {
        print_window_there = app.has_window("print-0");
        other_window_there = app.has_window("other");
        app.exit(0);
      });
      return true;
    });
    return {};
  };

  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out);
  EXPECT_EQ(print_window_there, true);
  EXPECT_EQ(other_window_there, false);
}

// The shell's own pages count as local for the access check: a remote page
// may neither frame, fetch, show nor navigate to them. The engine does not
// even ask for them; a local page that frames one still loads it.
TEST(WindowSafety, RemotePagesCannotLoadTheShellsOwnPages) {
  BackendRun backend;
  TestServer server;
  server.add("/remote.html", script_page(R"js(
addEventListener('load', async () => {
  const framed = new Promise((resolve) => {
    const frame = document.createElement('iframe');
    frame.src = 'pelikent://app/framed.html?from=remote';
    frame.onload = () => resolve('load event');
    document.body.append(frame);
    setTimeout(() => resolve('no load event'), 1500);
  });
  const within = (promise) => Promise.race([promise, pause(1500).then(() => 'no answer')]);
  const fetched = await within(fetch('pelikent://app/framed.html?from=remote-fetch').then(() => 'fetched', () => 'refused'));
  const image = await within(new Promise((resolve) => {
    const picture = new Image();
    picture.onload = () => resolve('shown');
    picture.onerror = () => resolve('refused');
    picture.src = 'pelikent://app/logo.png';
  }));
  await framed;
  await report({ fetched, image });
  location.href = 'pelikent://app/framed.html?from=navigation';
});
)js"));
  backend.add_page("/framed.html", script_page("report('framed ' + location.search);"));
  backend.add_page("/local.html", "<!doctype html><iframe src='framed.html?from=local'></iframe>");
  backend.manifest.start_windows.push_back(BackendRun::window("remote", server.origin() + "/remote.html"));
  backend.manifest.start_windows.push_back(BackendRun::window("local", "local.html"));
  backend.reports_to_end = 100;
  backend.setup = [&](platform::App& app) -> platform::Result<> {
    every(50, [&] {
      if (backend.reports.size() < 2) return false;
      after(1000, [&app] { app.exit(0); });  // time for the refused navigation to show itself
      return true;
    });
    return {};
  };

  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out) << ::testing::PrintToString(backend.reports);
  // The local page's frame loaded; the remote page got nothing of the
  // shell's own pages (refused, or no answer at all).
  ASSERT_EQ(backend.reports.size(), 2u) << ::testing::PrintToString(backend.reports);
  std::multiset<std::string> reports(backend.reports.begin(), backend.reports.end());
  EXPECT_EQ(reports.count(R"("framed ?from=local")"), 1u) << ::testing::PrintToString(backend.reports);
  for (const std::string& report : backend.reports) {
    EXPECT_EQ(report.find("\"fetched\":\"fetched\""), std::string::npos) << report;
    EXPECT_EQ(report.find("\"image\":\"shown\""), std::string::npos) << report;
    EXPECT_EQ(report.find("from=remote"), std::string::npos) << report;
    EXPECT_EQ(report.find("from=navigation"), std::string::npos) << report;
  }
  for (const PageLoad& load : backend.page_loads)
    EXPECT_FALSE(load.url.starts_with("pelikent://app/framed")) << load.url;
}

struct Challenges {
  std::vector<std::string> asked;
  std::vector<std::string> cancelled;
};

gboolean on_authenticate_emitted(GSignalInvocationHint*, guint count, const GValue* values, gpointer data) {
  auto& seen = *static_cast<Challenges*>(data);
  if (count < 2) return TRUE;
  auto* request = WEBKIT_AUTHENTICATION_REQUEST(g_value_get_object(&values[1]));
  seen.asked.push_back(gtk::challenge_address(request).value_or("?"));
  g_signal_connect(request, "cancelled", G_CALLBACK(+[](WebKitAuthenticationRequest* cancelled, gpointer d) {
                     static_cast<Challenges*>(d)->cancelled.push_back(gtk::challenge_address(cancelled).value_or("?"));
                   }),
                   data);
  return TRUE;
}

// A host the window may go to may ask for credentials; any other one is
// cancelled before the engine could show its dialog.
TEST(WindowSafety, OnlyAddressesTheWindowMayAskCanRaiseACredentialsDialog) {
  BackendRun backend;
  TestServer server;
  server.add("/gizli", ServedPage{.status = 401,
                                  .content_type = "text/plain",
                                  .body = "giriş gerekli",
                                  .headers = {{"WWW-Authenticate", "Basic realm=\"gizli\""}}});
  server.add("/page.html", "<!doctype html><iframe src='" + server.origin("127.0.0.1") +
                               "/gizli'></iframe><iframe src='" + server.origin("localhost") + "/gizli'></iframe>");
  auto window = BackendRun::window("main", server.origin("localhost") + "/page.html");
  window.credentials = [](std::string_view address) { return address.starts_with("http://localhost:"); };
  backend.manifest.start_windows.push_back(window);

  Challenges seen;
  std::vector<std::string> cancelled_before_the_end;
  g_type_class_unref(g_type_class_ref(WEBKIT_TYPE_WEB_VIEW));
  const guint signal = g_signal_lookup("authenticate", WEBKIT_TYPE_WEB_VIEW);
  const gulong hook = g_signal_add_emission_hook(signal, 0, on_authenticate_emitted, &seen, nullptr);
  backend.setup = [&](platform::App& app) -> platform::Result<> {
    every(50, [&] {
      if (seen.asked.size() < 2) return false;
      // What was cancelled by then: the end of the run cancels the rest.
      after(500, [&app, &seen, &cancelled_before_the_end] {
        cancelled_before_the_end = seen.cancelled;
        app.exit(0);
      });
      return true;
    });
    return {};
  };
  const auto status = backend.run();
  g_signal_remove_emission_hook(signal, hook);
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out) << ::testing::PrintToString(seen.asked);
  const std::string refused = server.origin("127.0.0.1") + "/";
  const std::string allowed = server.origin("localhost") + "/";
  EXPECT_EQ(std::set<std::string>(seen.asked.begin(), seen.asked.end()), (std::set<std::string>{refused, allowed}));
  EXPECT_EQ(cancelled_before_the_end, std::vector<std::string>{refused});
}

}  // namespace
}  // namespace pelikent::testing
