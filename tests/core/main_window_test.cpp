#include "core/main_window.hpp"

#include <gtest/gtest.h>

#include "backends/fake/fake_app.hpp"
#include "core/main_window_close.hpp"
#include "example_settings.hpp"
#include "manual_timekeeping.hpp"

namespace pelikent {
namespace {

using fake::Request;
using platform::WindowEventKind;

constexpr Settings settings = testing::example_settings;

TEST(MainWindow, IsCreatedHiddenOnTheLoginUrlWithEveryProperty) {
  fake::FakeApp app;
  testing::FatalMessages fatal;
  ASSERT_TRUE(create_main_window(app, settings, fatal.reporter()));

  const auto created = app.created_windows();
  ASSERT_EQ(created.size(), 1u);
  const auto& definition = created.front();
  EXPECT_EQ(definition.label, "main");
  EXPECT_EQ(definition.url, "https://panel.ornek.com.tr/login");
  EXPECT_EQ(definition.title, "Pelikent");
  EXPECT_EQ(definition.inner_size.width, 1440);
  EXPECT_EQ(definition.inner_size.height, 900);
  ASSERT_TRUE(definition.min_inner_size.has_value());
  EXPECT_EQ(definition.min_inner_size->width, 1100);
  EXPECT_EQ(definition.min_inner_size->height, 720);
  EXPECT_TRUE(definition.centered);
  EXPECT_FALSE(definition.visible);
  EXPECT_TRUE(definition.focus);
  EXPECT_TRUE(definition.resizable);
  EXPECT_TRUE(definition.decorations);
  EXPECT_EQ(definition.user_agent,
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like "
            "Gecko) Version/17.0 Safari/605.1.15 PelikentDesktop/1.0");
  EXPECT_TRUE(definition.page_scripts.empty());
  EXPECT_FALSE(definition.page_load);
  EXPECT_TRUE(definition.download);
  EXPECT_TRUE(fatal.messages.empty());
}

TEST(MainWindow, CarriesTheNavigationPolicy) {
  fake::FakeApp app;
  testing::FatalMessages fatal;
  ASSERT_TRUE(create_main_window(app, settings, fatal.reporter()));
  const auto navigation = app.created_windows().front().navigation;
  ASSERT_TRUE(navigation);

  EXPECT_TRUE(navigation("https://panel.ornek.com.tr/login"));
  EXPECT_FALSE(navigation("https://depo.ornek.com.tr/a.pdf"));
  EXPECT_EQ(app.requests_of("open_with_default"),
            (std::vector<Request>{{"open_with_default", "", "https://depo.ornek.com.tr/a.pdf"}}));
}

// Credentials only for addresses the window may go to, asked without
// handing anything to the system.
TEST(MainWindow, OnlyItsOwnHostsMayAskForCredentials) {
  fake::FakeApp app;
  testing::FatalMessages fatal;
  ASSERT_TRUE(create_main_window(app, settings, fatal.reporter()));
  const auto credentials = app.created_windows().front().credentials;
  ASSERT_TRUE(credentials);
  const struct {
    std::string address;
    bool may_ask;
  } cases[] = {
      // A local server is no panel of a release build.
      {"https://panel.ornek.com.tr/", true}, {"http://localhost:3001/", false},
      {"https://depo.ornek.com.tr/", false}, {"https://reklam.example/", false},
      {"ftp://panel.ornek.com.tr/", false},  {"not an address", false},
  };
  for (const auto& c : cases) EXPECT_EQ(credentials(c.address), c.may_ask) << c.address;
  EXPECT_TRUE(app.requests_of("open_with_default").empty());
  EXPECT_TRUE(app.created_windows().front().page_may_close);
}

struct StartCase {
  std::string_view panel_host;
  std::string_view start_url;
  std::string expected_url;
};

class StartAddress : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartAddress, IsTheLoginUrlUnlessADevelopmentStartUrlIsSet) {
  Settings s = settings;
  s.panel_host = GetParam().panel_host;
  s.start_url = GetParam().start_url;
  fake::FakeApp app;
  testing::FatalMessages fatal;
  ASSERT_TRUE(create_main_window(app, s, fatal.reporter()));
  const auto definition = app.created_windows().front();
  EXPECT_EQ(definition.url, GetParam().expected_url);
  // Only the address changes with it.
  EXPECT_EQ(definition.title, "Pelikent");
  EXPECT_FALSE(definition.visible);
  // The policy still judges by the product domain, not by the start URL.
  EXPECT_TRUE(definition.navigation("https://www.ornek.com.tr/"));
  EXPECT_FALSE(definition.navigation("https://depo.ornek.com.tr/"));
}

INSTANTIATE_TEST_SUITE_P(Settings, StartAddress,
                         ::testing::Values(StartCase{"panel.ornek.com.tr", "", "https://panel.ornek.com.tr/login"},
                                           StartCase{"Klinik.Ornek.com.tr", "", "https://klinik.ornek.com.tr/login"},
                                           StartCase{"panel.ornek.com.tr", "http://localhost:3001/login",
                                                     "http://localhost:3001/login"},
                                           StartCase{"panel.ornek.com.tr", "https://127.0.0.1:8443/giris?x=1",
                                                     "https://127.0.0.1:8443/giris?x=1"}));

TEST(MainWindow, LoginUrlIsHttpsPanelHostSlashLogin) {
  EXPECT_EQ(login_url(settings), "https://panel.ornek.com.tr/login");
  Settings dev = settings;
  dev.start_url = "http://localhost:3001/login";
  EXPECT_EQ(login_url(dev), "https://panel.ornek.com.tr/login");
  EXPECT_EQ(main_window_start_address(dev), "http://localhost:3001/login");
}

struct BadHostCase {
  std::string_view panel_host;
  std::string message;
};

class BadStartAddress : public ::testing::TestWithParam<BadHostCase> {};

TEST_P(BadStartAddress, StopsWithThePanelAddressMessageAndCreatesNothing) {
  Settings s = settings;
  s.panel_host = GetParam().panel_host;
  fake::FakeApp app;
  testing::FatalMessages fatal;
  const auto created = create_main_window(app, s, fatal.reporter());
  EXPECT_FALSE(created.has_value());
  EXPECT_EQ(fatal.messages, (std::vector<std::string>{GetParam().message}));
  EXPECT_TRUE(app.created_windows().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, BadStartAddress,
    ::testing::Values(BadHostCase{"panel@", "panel adresi geçersiz: sunucu adı eksik"},
                      BadHostCase{"panel ornek", "panel adresi geçersiz: sunucu adında geçersiz karakter"},
                      BadHostCase{"panel.ornek.com.tr:99999", "panel adresi geçersiz: geçersiz bağlantı noktası"},
                      BadHostCase{"[::1", "panel adresi geçersiz: geçersiz IPv6 adresi"}));

TEST(MainWindow, ReturnsThePlatformsCreationErrorUnchanged) {
  fake::FakeApp app;
  app.fail("create_window", "web view could not be created");
  testing::FatalMessages fatal;
  const auto created = create_main_window(app, settings, fatal.reporter());
  ASSERT_FALSE(created.has_value());
  EXPECT_EQ(created.error(), "web view could not be created");
  EXPECT_TRUE(fatal.messages.empty());
}

struct CloseCase {
  std::string label;
  WindowEventKind kind;
  bool prevented;
  std::vector<Request> actions;
};

class CloseHandling : public ::testing::TestWithParam<CloseCase> {};

TEST_P(CloseHandling, HidesOnlyTheMainWindowOnACloseRequest) {
  fake::FakeApp app;
  for (const auto* label : {"main", "splash", "print-0"}) app.add_window(label, true);
  platform::WindowEvent event;
  event.kind = GetParam().kind;

  hide_main_window_on_close(app, GetParam().label, event);

  EXPECT_EQ(event.close_prevented, GetParam().prevented);
  EXPECT_EQ(app.actions(), GetParam().actions);
}

INSTANTIATE_TEST_SUITE_P(
    Events, CloseHandling,
    ::testing::Values(CloseCase{"main", WindowEventKind::close_requested, true, {{"hide", "main", ""}}},
                      CloseCase{"splash", WindowEventKind::close_requested, false, {}},
                      CloseCase{"print-0", WindowEventKind::close_requested, false, {}},
                      CloseCase{"main", WindowEventKind::focused, false, {}},
                      CloseCase{"main", WindowEventKind::unfocused, false, {}},
                      CloseCase{"main", WindowEventKind::destroyed, false, {}},
                      CloseCase{"main", WindowEventKind::other, false, {}}));

TEST(CloseHandling, AFailedHideStillKeepsTheWindow) {
  fake::FakeApp app;
  app.add_window("main", true);
  app.fail("hide", "gone");
  platform::WindowEvent event;
  event.kind = WindowEventKind::close_requested;
  hide_main_window_on_close(app, "main", event);
  EXPECT_TRUE(event.close_prevented);
}

}  // namespace
}  // namespace pelikent
