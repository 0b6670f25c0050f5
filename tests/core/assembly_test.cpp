#include "core/assembly.hpp"

#include <gtest/gtest.h>

#include "backends/fake/fake_platform.hpp"
#include "scratch_folder.hpp"
#include "core/launch.hpp"
#include "core/manifest.hpp"
#include "example_settings.hpp"
#include "manual_timekeeping.hpp"

namespace pelikent {
namespace {

using namespace std::chrono_literals;
using fake::Request;
using platform::LoadPhase;
using platform::WindowEventKind;

constexpr Settings settings = testing::example_settings;

class Assembly : public ::testing::Test {
 protected:
  platform::Application assemble() {
    return assemble_application(AssemblyInputs{
        .start_instant = start,
        .command_handler = [this](platform::App&, const platform::Caller& caller, std::string_view command,
                                  std::string_view args) -> std::optional<platform::Reply> {
          commands_seen.push_back(caller.window_label + " " + std::string(command) + " " + std::string(args));
          return platform::Reply{.ok = true, .json = "\"injected\""};
        },
        .call_admitter = [this](const platform::Caller& caller,
                                std::string_view command) -> platform::Result<platform::Admission> {
          commands_seen.push_back("admit " + caller.window_label + " " + std::string(command));
          return platform::Admission{.largest_record = 7};
        },
        .oversized_call_handler =
            [](platform::App&, const platform::Caller&, std::string_view command, std::size_t limit) {
              return platform::Reply{.ok = false,
                                     .json = "\"" + std::string(command) + " over " + std::to_string(limit) + "\""};
            },
        .parted_call_handler = [this](platform::App&, const platform::Caller& caller,
                                      std::string_view command) -> std::unique_ptr<platform::RecordConsumer> {
          commands_seen.push_back("parts " + caller.window_label + " " + std::string(command));
          return nullptr;
        },
        .scripts = {.opener = "/* opener */",
                    .notification = "/* notification */",
                    .panel_shell = "/* panel shell */",
                    .core_events = "/* core events */"},
        .settings = settings,
        .timekeeping = clock.timekeeping(),
        .fatal = fatal.reporter(),
    });
  }

  // Runs the assembled shell on the test double with the real manifest.
  void start_shell() {
    const int status = run_application(platform, manifest(), assemble(), fatal.reporter());
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(fatal.messages.empty()) << fatal.messages.front();
  }

  testing::ManualTimekeeping clock;
  testing::FatalMessages fatal;
  MonotonicClock::time_point start = clock.now;
  std::vector<std::string> commands_seen;
  fake::FakePlatform platform;
};

TEST_F(Assembly, RegistersThePluginsInInjectionOrderWithTheirScripts) {
  const auto app = assemble();
  ASSERT_EQ(app.plugins.size(), 3u);
  EXPECT_EQ(app.plugins[0].name, "opener");
  EXPECT_EQ(app.plugins[0].page_scripts, std::vector<std::string>{"/* opener */"});
  EXPECT_EQ(app.plugins[1].name, "notification");
  EXPECT_EQ(app.plugins[1].page_scripts, std::vector<std::string>{"/* notification */"});
  EXPECT_EQ(app.plugins[2].name, "panel-shell");
  EXPECT_EQ(app.plugins[2].page_scripts, std::vector<std::string>{"/* panel shell */"});
  // The core events script is the platform's own, not a plugin: it runs before all three.
  EXPECT_EQ(app.platform_page_scripts, std::vector<std::string>{"/* core events */"});
  EXPECT_TRUE(app.setup);
  EXPECT_TRUE(app.on_page_load);
  EXPECT_TRUE(app.on_window_event);
  EXPECT_TRUE(app.on_second_launch);
}

TEST_F(Assembly, HandsPageCommandsToTheInjectedHandler) {
  start_shell();
  const platform::Caller caller{
      .window_label = "main", .webview_label = "main", .origin = "https://panel.ornek.com.tr", .local = false};
  const auto reply = platform.command(caller, "save_download", R"({"name":"a.pdf"})");
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->json, "\"injected\"");
  EXPECT_EQ(commands_seen, std::vector<std::string>{R"(main save_download {"name":"a.pdf"})"});
}

TEST_F(Assembly, StartingRemovesDocumentsOlderThanADay) {
  testing::ScratchFolder documents;
  documents.write("eski.pdf", "x");
  documents.write("yeni.pdf", "y");
  std::filesystem::last_write_time(documents / "eski.pdf",
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(30));
  platform.app().set_documents_folder(documents.path());
  start_shell();
  EXPECT_FALSE(documents.has("eski.pdf"));
  EXPECT_TRUE(documents.has("yeni.pdf"));
}

TEST_F(Assembly, HandsTheInjectedAdmitterAndOversizeAnswerToThePlatform) {
  const auto app = assemble();
  const platform::Caller caller{.window_label = "main", .webview_label = "main", .origin = "x", .local = false};
  ASSERT_TRUE(app.admit_call);
  EXPECT_EQ(app.admit_call(caller, "print_html").value().largest_record, 7u);
  EXPECT_EQ(commands_seen, std::vector<std::string>{"admit main print_html"});
  ASSERT_TRUE(app.on_oversized_call);
  fake::FakeApp fake_app;
  EXPECT_EQ(app.on_oversized_call(fake_app, caller, "print_html", 7).json, "\"print_html over 7\"");
  ASSERT_TRUE(app.open_parted_call);
  EXPECT_EQ(app.open_parted_call(fake_app, caller, "save_download"), nullptr);
  EXPECT_EQ(commands_seen.back(), "parts main save_download");
}

TEST_F(Assembly, CreatesTheSplashBeforeSetupThenMainThenTray) {
  start_shell();
  EXPECT_TRUE(platform.setup_called());
  const auto created = platform.app().requests();
  std::vector<Request> order;
  for (const auto& r : created) {
    if (r.operation == "create_window" || r.operation == "create_tray") order.push_back(r);
  }
  EXPECT_EQ(order, (std::vector<Request>{{"create_window", "splash", "splashscreen.html"},
                                         {"create_window", "main", "https://panel.ornek.com.tr/login"},
                                         {"create_tray", "pelikent-tray", ""}}));
  EXPECT_TRUE(platform.app().window("splash")->visible);
  EXPECT_FALSE(platform.app().window("main")->visible);
}

TEST_F(Assembly, TheMainWindowsFirstLoadHandsOverCountingFromTheStartInstant) {
  start_shell();
  platform.app().clear_requests();
  clock.now = start + 450ms;
  platform.load_page("main", LoadPhase::finished, "https://panel.ornek.com.tr/login");
  clock.run_started();

  EXPECT_EQ(clock.sleeps, (std::vector<MonotonicClock::duration>{750ms}));
  EXPECT_EQ(platform.app().actions(),
            (std::vector<Request>{{"show", "main", ""}, {"focus", "main", ""}, {"close", "splash", ""}}));
}

// The program ends while the splash worker still sleeps: when it wakes, it
// leaves the App alone (the real one is gone by then).
TEST_F(Assembly, ASplashWorkerThatWakesAfterTheEndTouchesNothing) {
  start_shell();
  platform.app().clear_requests();
  clock.now = start + 450ms;
  platform.load_page("main", LoadPhase::finished, "https://panel.ornek.com.tr/login");
  platform.end_run();
  clock.run_started();
  EXPECT_EQ(clock.sleeps, (std::vector<MonotonicClock::duration>{750ms}));
  EXPECT_TRUE(platform.app().requests().empty());
}

TEST_F(Assembly, ClosingTheMainWindowHidesItAndOtherWindowsClose) {
  start_shell();
  const auto main_event = platform.window_event("main", WindowEventKind::close_requested);
  EXPECT_TRUE(main_event.close_prevented);
  EXPECT_TRUE(platform.app().window("main").has_value());

  const auto splash_event = platform.window_event("splash", WindowEventKind::close_requested);
  EXPECT_FALSE(splash_event.close_prevented);
  EXPECT_FALSE(platform.app().window("splash").has_value());
}

TEST_F(Assembly, TrayAndSecondLaunchBringTheMainWindowBack) {
  start_shell();
  platform.app().clear_requests();
  const std::vector<Request> shown = {{"show", "main", ""}, {"unminimize", "main", ""}, {"focus", "main", ""}};

  platform.second_launch();
  EXPECT_EQ(platform.app().actions(), shown);

  platform.app().clear_requests();
  platform.tray_event({platform::TrayEvent::Kind::click, platform::MouseButton::left, platform::ButtonState::up});
  EXPECT_EQ(platform.app().actions(), shown);

  platform.app().clear_requests();
  platform.pick_menu_item("quit");
  EXPECT_EQ(platform.app().exit_status(), 0);
}

// A close hides the main window only while a host shows the tray icon that
// brings it back; with none, the close ends the program.
TEST_F(Assembly, ClosingTheMainWindowHidesItBehindAShownTrayIconAndEndsTheProgramWithoutOne) {
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "tray shown" : "no tray host");
    fake::FakePlatform fresh;
    ASSERT_EQ(run_application(fresh, manifest(), assemble(), fatal.reporter()), 0);
    fresh.app().set_tray_shown(shown);
    fresh.app().clear_requests();
    const auto event = fresh.window_event("main", WindowEventKind::close_requested);
    EXPECT_TRUE(event.close_prevented);
    EXPECT_TRUE(fresh.app().window("main").has_value());
    if (shown) {
      EXPECT_EQ(fresh.app().actions(), (std::vector<Request>{{"hide", "main", ""}}));
      EXPECT_EQ(fresh.app().exit_status(), std::nullopt);
    } else {
      EXPECT_EQ(fresh.app().actions(), (std::vector<Request>{{"exit", "", "0"}}));
      EXPECT_EQ(fresh.app().exit_status(), 0);
    }
  }
}

TEST_F(Assembly, ATrayHostThatGoesBringsTheHiddenMainWindowBackWithoutTheFocus) {
  start_shell();
  // Before the splash handover the handover is to show it.
  platform.app().clear_requests();
  platform.tray_shown(false);
  EXPECT_EQ(platform.app().actions(), std::vector<Request>{});

  platform.tray_shown(true);
  platform.window_event("splash", WindowEventKind::close_requested);
  ASSERT_FALSE(platform.app().window("splash").has_value());
  ASSERT_FALSE(platform.app().window("main")->visible);
  platform.app().clear_requests();
  platform.tray_shown(true);
  EXPECT_EQ(platform.app().actions(), std::vector<Request>{});
  platform.tray_shown(false);
  EXPECT_EQ(platform.app().actions(), (std::vector<Request>{{"show", "main", ""}}));

  // Shown already: nothing more.
  platform.app().clear_requests();
  platform.tray_shown(false);
  EXPECT_EQ(platform.app().actions(), std::vector<Request>{});
}

TEST_F(Assembly, ChoosingANotificationBringsTheMainWindowBack) {
  start_shell();
  platform.app().clear_requests();
  platform.notification_activated();
  EXPECT_EQ(platform.app().actions(),
            (std::vector<Request>{{"show", "main", ""}, {"unminimize", "main", ""}, {"focus", "main", ""}}));
}

TEST_F(Assembly, TheTrayTakesTheManifestsDefaultIcon) {
  start_shell();
  const auto trays = platform.app().trays();
  ASSERT_EQ(trays.size(), 1u);
  ASSERT_TRUE(manifest().default_window_icon.has_value());
  EXPECT_EQ(trays.front().icon.rgba, manifest().default_window_icon->rgba);
}

TEST_F(Assembly, TheMainWindowNavigatesByThePolicy) {
  start_shell();
  EXPECT_TRUE(platform.navigate("main", "https://www.ornek.com.tr/"));
  EXPECT_FALSE(platform.navigate("main", "https://example.org/"));
  EXPECT_EQ(platform.app().requests_of("open_with_default"),
            (std::vector<Request>{{"open_with_default", "", "https://example.org/"}}));
}

struct SetupFailureCase {
  std::string failing_operation;
  std::string error;
};

class SetupFailure : public Assembly, public ::testing::WithParamInterface<SetupFailureCase> {};

TEST_P(SetupFailure, EndsTheStartWithTheCouldNotStartMessage) {
  platform.app().fail(GetParam().failing_operation, GetParam().error);
  const int status = run_application(platform, manifest(), assemble(), fatal.reporter());
  EXPECT_NE(status, 0);
  EXPECT_EQ(fatal.messages, (std::vector<std::string>{"Pelikent başlatılamadı: " + GetParam().error}));
}

INSTANTIATE_TEST_SUITE_P(Operations, SetupFailure,
                         ::testing::Values(SetupFailureCase{"create_window", "no display"},
                                           SetupFailureCase{"create_tray", "no notification area"}));

}  // namespace
}  // namespace pelikent
