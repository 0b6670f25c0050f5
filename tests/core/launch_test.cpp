#include "core/launch.hpp"

#include <gtest/gtest.h>

#include "backends/fake/fake_platform.hpp"
#include "core/assembly.hpp"
#include "core/manifest.hpp"
#include "example_settings.hpp"
#include "manual_timekeeping.hpp"

namespace pelikent {
namespace {

platform::Application assembled(Settings settings, FatalReporter fatal, testing::ManualTimekeeping& clock) {
  return assemble_application(AssemblyInputs{
      .start_instant = clock.now,
      .command_handler = {},
      .call_admitter = {},
      .oversized_call_handler = {},
      .parted_call_handler = {},
      .scripts = {},
      .settings = settings,
      .timekeeping = clock.timekeeping(),
      .fatal = std::move(fatal),
  });
}

constexpr Settings good_settings = testing::example_settings;

TEST(Launch, ABuildFailureIsReportedAsCouldNotStart) {
  fake::FakePlatform platform;
  platform.fail_run_with("the event loop cannot be created");
  testing::FatalMessages fatal;
  testing::ManualTimekeeping clock;
  const int status =
      run_application(platform, manifest(), assembled(good_settings, fatal.reporter(), clock), fatal.reporter());
  EXPECT_NE(status, 0);
  EXPECT_EQ(fatal.messages, (std::vector<std::string>{"Pelikent başlatılamadı: the event loop cannot be created"}));
}

TEST(Launch, ReturnsTheEventLoopsStatus) {
  fake::FakePlatform platform;
  platform.end_run_with_status(3);
  testing::FatalMessages fatal;
  testing::ManualTimekeeping clock;
  EXPECT_EQ(run_application(platform, manifest(), assembled(good_settings, fatal.reporter(), clock), fatal.reporter()),
            3);
  EXPECT_TRUE(fatal.messages.empty());
}

// The real reporter: the message and a line feed on stderr, status 1.
class FatalExit : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(FatalExit, CouldNotStartGoesToStderrWithAFailureStatus) {
  EXPECT_EXIT(
      {
        fake::FakePlatform platform;
        platform.fail_run_with("no display");
        testing::ManualTimekeeping clock;
        run_application(platform, manifest(), assembled(good_settings, stop_with_message, clock), stop_with_message);
      },
      ::testing::ExitedWithCode(1), "^Pelikent başlatılamadı: no display\n$");
}

TEST_F(FatalExit, AnUnparsablePanelAddressStopsInsideSetup) {
  EXPECT_EXIT(
      {
        Settings bad = good_settings;
        bad.panel_host = "panel ornek";
        fake::FakePlatform platform;
        testing::ManualTimekeeping clock;
        run_application(platform, manifest(), assembled(bad, stop_with_message, clock), stop_with_message);
      },
      ::testing::ExitedWithCode(1), "^panel adresi geçersiz: sunucu adında geçersiz karakter\n$");
}

TEST_F(FatalExit, NoWindowIconStopsInsideSetup) {
  EXPECT_EXIT(
      {
        platform::Manifest without_icon = manifest();
        without_icon.default_window_icon.reset();
        fake::FakePlatform platform;
        testing::ManualTimekeeping clock;
        run_application(platform, without_icon, assembled(good_settings, stop_with_message, clock), stop_with_message);
      },
      ::testing::ExitedWithCode(1), "^pencere simgesi yok\n$");
}

}  // namespace
}  // namespace pelikent
