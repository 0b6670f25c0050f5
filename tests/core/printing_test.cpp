#include "core/commands/printing.hpp"

#include <gtest/gtest.h>

#include "backends/fake/fake_app.hpp"
#include "core/app_lifetime.hpp"

namespace pelikent::commands {
namespace {

using fake::FakeApp;

// Stands in for the worker thread: records the sleeps and keeps the tasks
// until the test runs them.
struct ManualWorker {
  std::vector<std::chrono::milliseconds> sleeps;
  std::vector<std::function<void()>> tasks;
  PrintWorkerThreads threads() {
    return {.sleep = [this](std::chrono::milliseconds d) { sleeps.push_back(d); },
            .start_detached = [this](std::function<void()> task) -> platform::Result<> {
              tasks.push_back(std::move(task));
              return {};
            }};
  }
};

TEST(PrintHtml, NumbersWindowsAndGivesThemTheirProperties) {
  print_window_counter = 0;
  FakeApp app;
  ASSERT_TRUE(print_html(app, "<!doctype html><p>bir</p>"));
  ASSERT_TRUE(app.close("print-0"));
  ASSERT_TRUE(print_html(app, ""));
  const auto windows = app.created_windows();
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0].label, "print-0");
  EXPECT_EQ(windows[1].label, "print-1");
  for (const auto& w : windows) {
    EXPECT_EQ(w.url, "print.html");
    EXPECT_EQ(w.title, "Yazdır");
    EXPECT_EQ(w.inner_size.width, 820);
    EXPECT_EQ(w.inner_size.height, 900);
    EXPECT_TRUE(w.centered);
    EXPECT_TRUE(w.visible);
    EXPECT_TRUE(w.focus);
    EXPECT_TRUE(w.resizable);
    EXPECT_TRUE(w.decorations);
    EXPECT_FALSE(w.user_agent);
    EXPECT_FALSE(w.navigation);
    EXPECT_FALSE(w.download);
    EXPECT_TRUE(w.page_load);
    // The user closes a print window, its document cannot.
    EXPECT_FALSE(w.page_may_close);
    ASSERT_TRUE(w.credentials);
    EXPECT_TRUE(w.credentials(std::string("https://") + PELIKENT_PANEL_HOST + "/"));
    EXPECT_FALSE(w.credentials("https://reklam.example/"));
  }
  EXPECT_EQ(windows[0].page_scripts,
            std::vector<std::string>{"window.__PRINT_HTML__ = \"<!doctype html><p>bir</p>\";"});
  EXPECT_EQ(windows[1].page_scripts, std::vector<std::string>{"window.__PRINT_HTML__ = \"\";"});
}

TEST(PrintHtml, TheNumberIsUsedUpWhenTheWindowFails) {
  print_window_counter = 0;
  FakeApp app;
  app.fail("create_window", "pencere kurulamadı");
  auto failed = print_html(app, "x");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "pencere kurulamadı");
  EXPECT_EQ(print_window_counter.load(), 1u);
  const auto attempts = app.requests_of("create_window");
  ASSERT_EQ(attempts.size(), 1u);
  EXPECT_EQ(attempts[0].label, "print-0");
}

TEST(PrintPageGlobalScript, CarriesTheDocumentExactly) {
  EXPECT_EQ(print_page_global_script("<p a=\"1\">\\</p>\n<script>x()</script>"),
            "window.__PRINT_HTML__ = \"<p a=\\\"1\\\">\\\\</p>\\n<script>x()</script>\";");
  EXPECT_EQ(print_page_global_script("çğ\t/"), "window.__PRINT_HTML__ = \"çğ\\t/\";");
}

TEST(PrintWhenLoaded, PrintsTheWindowAfterTheDelayOfEachFinishedLoad) {
  FakeApp app;
  app.add_window("print-4");
  ManualWorker worker;
  print_when_loaded(app, "print-4", platform::LoadPhase::started, worker.threads());
  EXPECT_TRUE(worker.tasks.empty());
  print_when_loaded(app, "print-4", platform::LoadPhase::finished, worker.threads());
  print_when_loaded(app, "print-4", platform::LoadPhase::finished, worker.threads());
  ASSERT_EQ(worker.tasks.size(), 2u);
  // The hook itself neither sleeps nor prints.
  EXPECT_TRUE(worker.sleeps.empty());
  EXPECT_TRUE(app.requests_of("print").empty());
  worker.tasks[0]();
  EXPECT_EQ(worker.sleeps, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(450)});
  ASSERT_EQ(app.requests_of("print").size(), 1u);
  EXPECT_EQ(app.requests_of("print")[0].label, "print-4");
  // A window closed before the delay ends is not an error anyone sees.
  app.remove_window("print-4");
  worker.tasks[1]();
  EXPECT_EQ(app.requests_of("print").size(), 2u);
}

// The program ends within the delay: the worker wakes to an App whose run
// has ended and asks it nothing.
TEST(PrintWhenLoaded, AWorkerThatWakesAfterTheRunHasEndedLeavesTheAppAlone) {
  FakeApp app;
  app.add_window("print-0");
  ManualWorker worker;
  print_when_loaded(app, "print-0", platform::LoadPhase::finished, worker.threads());
  print_when_loaded(app, "print-0", platform::LoadPhase::finished, worker.threads());
  ASSERT_EQ(worker.tasks.size(), 2u);
  worker.tasks[0]();
  ASSERT_EQ(app.requests_of("print").size(), 1u);
  AppLifetime::end(app);
  app.clear_requests();
  worker.tasks[1]();
  EXPECT_EQ(worker.sleeps.size(), 2u);
  EXPECT_TRUE(app.requests().empty());
}

TEST(PrintWhenLoadedDeathTest, AThreadThatCannotStartStopsTheProgram) {
  FakeApp app;
  PrintWorkerThreads failing{.sleep = [](std::chrono::milliseconds) {},
                             .start_detached = [](std::function<void()>) -> platform::Result<> {
                               return platform::failure("Resource temporarily unavailable");
                             }};
  EXPECT_EXIT(print_when_loaded(app, "print-0", platform::LoadPhase::finished, failing), ::testing::ExitedWithCode(1),
              "Resource temporarily unavailable");
}

// Ends the run of an App when the test ends, before the App goes: a
// worker still holding its lifetime then leaves it alone.
struct RunEndsWithTheTest {
  platform::App& app;
  ~RunEndsWithTheTest() { AppLifetime::end(app); }
};

// The hook that print_html installs runs on a real detached thread.
TEST(PrintHtml, ItsPageLoadHookPrintsThatWindow) {
  print_window_counter = 7;
  FakeApp app;
  const RunEndsWithTheTest run{app};
  ASSERT_TRUE(print_html(app, "<p>x</p>"));
  const auto window = app.created_windows().at(0);
  ASSERT_EQ(window.label, "print-7");
  window.page_load(platform::LoadPhase::finished, "pelikent://app/print.html");
  const auto printed = app.wait_for_requests("print", 1);
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].label, "print-7");
}

TEST(PrintPage, PrintsTheMainWindowOrFails) {
  FakeApp app;
  auto none = print_page(app);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "ana pencere yok");
  EXPECT_TRUE(app.requests_of("print").empty());

  app.add_window("main");
  app.add_window("print-0");
  ASSERT_TRUE(print_page(app));
  ASSERT_EQ(app.requests_of("print").size(), 1u);
  EXPECT_EQ(app.requests_of("print")[0].label, "main");
  EXPECT_TRUE(app.requests_of("eval").empty());  // never through the page's window.print

  app.fail("print", "yazdırma başlatılamadı");
  auto failed = print_page(app);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "yazdırma başlatılamadı");
}

}  // namespace
}  // namespace pelikent::commands
