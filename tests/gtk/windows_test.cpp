// The application and its windows: start order, setup, exit, close
// requests, requests from other threads, sizes, single instance.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include <gtk/gtk.h>

#include "backend_run.hpp"

namespace pelikent::testing {
namespace {

const std::string quiet_page = "<!doctype html><meta charset=utf-8>quiet";

TEST(Windows, LabelsAreUniqueAndUnknownLabelsAreErrors) {
  BackendRun backend;
  backend.add_page("/quiet.html", quiet_page);
  std::vector<std::string> results;
  backend.setup = [&](platform::App& app) -> platform::Result<> {
    const auto note = [&](const platform::Result<>& result) { results.push_back(result ? "ok" : result.error()); };
    note(app.create_window(BackendRun::window("one", "quiet.html")));
    note(app.create_window(BackendRun::window("one", "quiet.html")));
    note(app.show("none"));
    note(app.close("none"));
    note(app.eval("none", "1"));
    note(app.print("none"));
    const auto info = app.window_info("none");
    results.push_back(info ? "info" : info.error());
    after(0, [&app] { app.exit(0); });
    return {};
  };
  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  EXPECT_EQ(results,
            (std::vector<std::string>{"ok", "a window labelled \"one\" exists already", "no window labelled \"none\"",
                                      "no window labelled \"none\"", "no window labelled \"none\"",
                                      "no window labelled \"none\"", "no window labelled \"none\""}));
}

TEST(Windows, CloseRequestCanBePreventedOtherwiseTheWindowIsDestroyed) {
  BackendRun backend;
  backend.add_page("/quiet.html", quiet_page);
  backend.manifest.start_windows = {BackendRun::window("kept", "quiet.html"), BackendRun::window("gone", "quiet.html")};
  backend.on_window_event = [](platform::App&, std::string_view label, platform::WindowEvent& event) {
    if (label == "kept" && event.kind == platform::WindowEventKind::close_requested) event.prevent_close();
  };
  bool has_kept = false, has_gone = true;
  std::vector<std::string> labels_after;
  bool asked = false;
  backend.on_page_load = [&](platform::App& app, const PageLoad&) {
    int finished = 0;
    for (const PageLoad& load : backend.page_loads) finished += load.phase == platform::LoadPhase::finished;
    if (finished < 2 || asked) return;
    asked = true;
    (void)app.close("kept");
    (void)app.close("gone");
    after(500, [&] {
      has_kept = app.has_window("kept");
      has_gone = app.has_window("gone");
      labels_after = app.window_labels();
      app.exit(0);
    });
  };

  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  std::vector<std::string> events;
  for (const WindowEventSeen& seen : backend.window_events) {
    if (seen.kind == platform::WindowEventKind::close_requested) events.push_back(seen.label + " close requested");
    if (seen.kind == platform::WindowEventKind::destroyed) events.push_back(seen.label + " destroyed");
  }
  EXPECT_EQ(events, (std::vector<std::string>{"kept close requested", "gone close requested", "gone destroyed"}));
  EXPECT_TRUE(has_kept);
  EXPECT_FALSE(has_gone);
  EXPECT_EQ(labels_after, std::vector<std::string>{"kept"});
}

GtkWindow* toplevel_titled(const char* title) {
  GList* all = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = all; item != nullptr; item = item->next)
    if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(item->data)), title) == 0) found = GTK_WINDOW(item->data);
  g_list_free(all);
  return found;
}

TEST(Windows, SizesDecorationsAndHiddenCreation) {
  BackendRun backend;
  backend.add_page("/quiet.html", quiet_page);
  auto fixed = BackendRun::window("fixed", "quiet.html");
  fixed.title = "fixed";
  fixed.inner_size = {460, 340};
  fixed.resizable = false;
  fixed.decorations = false;
  auto hidden = BackendRun::window("hidden", "quiet.html");
  hidden.title = "hidden";
  hidden.inner_size = {1000, 700};
  hidden.min_inner_size = platform::LogicalSize{800, 600};
  hidden.visible = false;
  backend.manifest.start_windows = {fixed, hidden};

  std::optional<platform::WindowInfo> fixed_info, hidden_while_loading, hidden_shown, hidden_shrunk;
  bool asked = false;
  backend.on_page_load = [&](platform::App& app, const PageLoad& load) {
    if (load.phase != platform::LoadPhase::finished || load.label != "hidden" || asked) return;
    asked = true;
    hidden_while_loading = *app.window_info("hidden");
    (void)app.show("hidden");
    after(500, [&] {
      fixed_info = *app.window_info("fixed");
      hidden_shown = *app.window_info("hidden");
      // Asking for less than the minimum gives the minimum.
      gtk_window_resize(toplevel_titled("hidden"), 300, 200);
      after(500, [&] {
        hidden_shrunk = *app.window_info("hidden");
        app.exit(0);
      });
    });
  };

  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out);
  EXPECT_EQ(fixed_info->inner_size.width, 460);
  EXPECT_EQ(fixed_info->inner_size.height, 340);
  EXPECT_FALSE(fixed_info->decorated);
  EXPECT_FALSE(fixed_info->resizable);
  EXPECT_TRUE(fixed_info->visible);
  EXPECT_EQ(fixed_info->title, "fixed");
  // Centred on the 1920 × 1080 screen (no window manager, so no frame).
  EXPECT_EQ(fixed_info->x, (1920 - 460) / 2);
  EXPECT_EQ(fixed_info->y, (1080 - 340) / 2);
  EXPECT_FALSE(hidden_while_loading->visible);  // its page loaded while hidden
  EXPECT_TRUE(hidden_shown->visible);
  EXPECT_TRUE(hidden_shown->decorated);
  EXPECT_EQ(hidden_shown->inner_size.width, 1000);
  EXPECT_EQ(hidden_shown->inner_size.height, 700);
  EXPECT_EQ(hidden_shrunk->inner_size.width, 800);
  EXPECT_EQ(hidden_shrunk->inner_size.height, 600);
}

// The main window's sizes on a laptop's 1366 × 768 screen (run as
// backend.small_screen): too large for it, they are cut to the monitor's
// work area, so the window opens whole; a print window's, which fit in
// width, keep their width.
TEST(SmallScreen, WindowsTooLargeForTheScreenAreCutToItsWorkArea) {
  BackendRun backend;
  backend.add_page("/quiet.html", quiet_page);
  auto main = BackendRun::window("main", "quiet.html");
  main.title = "main";
  main.inner_size = {1440, 900};
  main.min_inner_size = platform::LogicalSize{1100, 720};
  auto print = BackendRun::window("print-0", "quiet.html");
  print.title = "Yazdır";
  print.inner_size = {820, 900};
  backend.manifest.start_windows = {main, print};
  std::optional<platform::WindowInfo> main_info, print_info, main_shrunk;
  GdkRectangle work{};
  bool done = false;
  backend.on_page_load = [&](platform::App& app, const PageLoad& load) {
    if (load.phase != platform::LoadPhase::finished || load.label != "main" || done) return;
    done = true;
    after(500, [&] {
      GdkDisplay* display = gdk_display_get_default();
      gdk_monitor_get_workarea(gdk_display_get_monitor(display, 0), &work);
      main_info = *app.window_info("main");
      print_info = *app.window_info("print-0");
      gtk_window_resize(toplevel_titled("main"), 300, 200);
      after(500, [&] {
        main_shrunk = *app.window_info("main");
        app.exit(0);
      });
    });
  };
  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out);
  if (work.width >= 1440 && work.height >= 900)
    GTEST_SKIP() << "the screen holds the window: run as backend.small_screen";
  ASSERT_EQ(work.width, 1366);
  ASSERT_EQ(work.height, 768);
  EXPECT_EQ(main_info->inner_size.width, 1366);
  EXPECT_EQ(main_info->inner_size.height, 768);
  EXPECT_GE(main_info->x, 0);
  EXPECT_GE(main_info->y, 0);
  EXPECT_LE(main_info->x + main_info->outer_size.width, 1366);
  EXPECT_LE(main_info->y + main_info->outer_size.height, 768);
  // The minimum fits: it stays as it is.
  EXPECT_EQ(main_shrunk->inner_size.width, 1100);
  EXPECT_EQ(main_shrunk->inner_size.height, 720);
  EXPECT_EQ(print_info->inner_size.width, 820);
  EXPECT_EQ(print_info->inner_size.height, 768);
}

// The second launch: this test program started again with the same
// identifier, as the second instance.
constexpr const char* second_instance_variable = "PELIKENT_BACKEND_TEST_SECOND_INSTANCE";

TEST(SingleInstance, SecondLaunchActivatesTheFirstAndEndsWithZero) {
  BackendRun backend;
  int second_launches = 0;
  int child_status = -1;
  backend.application.on_second_launch = [&](platform::App&) { ++second_launches; };
  backend.setup = [&](platform::App& app) -> platform::Result<> {
    gchar* self = g_file_read_link("/proc/self/exe", nullptr);
    gchar* argv[] = {self, const_cast<gchar*>("--gtest_filter=SingleInstance.ActsAsTheSecondInstance"), nullptr};
    gchar** environment =
        g_environ_setenv(g_get_environ(), second_instance_variable, backend.manifest.identifier.c_str(), TRUE);
    GPid child = 0;
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv, environment, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &child, &error))
      return platform::failure(error->message);
    g_strfreev(environment);
    g_free(self);
    g_child_watch_add(
        child,
        [](GPid, gint wait_status, gpointer data) {
          auto& [status, app] = *static_cast<std::pair<int*, platform::App*>*>(data);
          *status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128;
          app->exit(0);
        },
        new std::pair<int*, platform::App*>(&child_status, &app));
    return {};
  };

  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out);
  EXPECT_EQ(second_launches, 1);
  EXPECT_EQ(child_status, 0);
}

TEST(SingleInstance, ActsAsTheSecondInstance) {
  const char* identifier = std::getenv(second_instance_variable);
  if (identifier == nullptr) GTEST_SKIP() << "started by SecondLaunchActivatesTheFirstAndEndsWithZero only";
  BackendRun backend;
  backend.manifest.identifier = identifier;
  bool setup_ran = false;
  backend.setup = [&](platform::App&) -> platform::Result<> {
    setup_ran = true;
    return {};
  };
  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  EXPECT_EQ(*status, 0);
  EXPECT_FALSE(setup_ran);
}

}  // namespace
}  // namespace pelikent::testing
