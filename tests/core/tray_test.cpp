#include "core/tray.hpp"

#include <gtest/gtest.h>

#include "backends/fake/fake_app.hpp"
#include "manual_timekeeping.hpp"

namespace pelikent {
namespace {

using fake::Request;
using platform::ButtonState;
using platform::MouseButton;
using platform::TrayEvent;

platform::Icon small_icon() {
  platform::Icon icon{.width = 2, .height = 2, .rgba = {}};
  for (int i = 0; i < 16; ++i) icon.rgba.push_back(static_cast<std::uint8_t>(i * 13));
  return icon;
}

const std::vector<Request> shown = {{"show", "main", ""}, {"unminimize", "main", ""}, {"focus", "main", ""}};

TEST(Tray, IsBuiltWithItsIdIconTooltipAndThreeItems) {
  fake::FakeApp app;
  app.set_default_window_icon(small_icon());
  testing::FatalMessages fatal;
  ASSERT_TRUE(create_tray(app, fatal.reporter()));

  const auto trays = app.trays();
  ASSERT_EQ(trays.size(), 1u);
  const auto& tray = trays.front();
  EXPECT_EQ(tray.id, "pelikent-tray");
  EXPECT_EQ(tray.tooltip, "Pelikent");
  EXPECT_EQ(tray.icon.width, 2);
  EXPECT_EQ(tray.icon.height, 2);
  EXPECT_EQ(tray.icon.rgba, small_icon().rgba);
  EXPECT_FALSE(tray.menu_on_left_click);
  ASSERT_EQ(tray.menu.size(), 3u);
  const std::pair<std::string, std::string> items[] = {
      {"show", "Pelikent'i aç"}, {"reload", "Yenile"}, {"quit", "Çıkış"}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(tray.menu[i].id, items[i].first);
    EXPECT_EQ(tray.menu[i].text, items[i].second);
    EXPECT_TRUE(tray.menu[i].enabled);
  }
  EXPECT_TRUE(tray.on_menu);
  EXPECT_TRUE(tray.on_tray);
  EXPECT_TRUE(fatal.messages.empty());
}

TEST(Tray, WithoutADefaultIconStopsWithNoWindowIcon) {
  fake::FakeApp app;
  testing::FatalMessages fatal;
  EXPECT_FALSE(create_tray(app, fatal.reporter()).has_value());
  EXPECT_EQ(fatal.messages, (std::vector<std::string>{"pencere simgesi yok"}));
  EXPECT_TRUE(app.trays().empty());
}

TEST(Tray, ReturnsThePlatformsErrorUnchanged) {
  fake::FakeApp app;
  app.set_default_window_icon(small_icon());
  app.fail("create_tray", "no notification area");
  testing::FatalMessages fatal;
  const auto created = create_tray(app, fatal.reporter());
  ASSERT_FALSE(created.has_value());
  EXPECT_EQ(created.error(), "no notification area");
  EXPECT_TRUE(fatal.messages.empty());
}

struct TrayEventCase {
  std::string name;
  TrayEvent event;
  bool shows;
};

class TrayEvents : public ::testing::TestWithParam<TrayEventCase> {};

TEST_P(TrayEvents, OnlyAReleasedLeftButtonShowsTheMainWindow) {
  fake::FakeApp app;
  app.add_window("main", false);
  app.minimize("main");
  handle_tray_event(app, GetParam().event);
  EXPECT_EQ(app.actions(), GetParam().shows ? shown : std::vector<Request>{});
}

using Kind = TrayEvent::Kind;
INSTANTIATE_TEST_SUITE_P(
    Pointer, TrayEvents,
    ::testing::Values(TrayEventCase{"left_up", {Kind::click, MouseButton::left, ButtonState::up}, true},
                      TrayEventCase{"left_down", {Kind::click, MouseButton::left, ButtonState::down}, false},
                      TrayEventCase{"right_up", {Kind::click, MouseButton::right, ButtonState::up}, false},
                      TrayEventCase{"right_down", {Kind::click, MouseButton::right, ButtonState::down}, false},
                      TrayEventCase{"middle_up", {Kind::click, MouseButton::middle, ButtonState::up}, false},
                      TrayEventCase{
                          "double_click_left", {Kind::double_click, MouseButton::left, ButtonState::up}, false},
                      TrayEventCase{"enter", {Kind::enter, MouseButton::left, ButtonState::up}, false},
                      TrayEventCase{"move", {Kind::move, MouseButton::left, ButtonState::up}, false},
                      TrayEventCase{"leave", {Kind::leave, MouseButton::left, ButtonState::up}, false}),
    [](const auto& info) { return info.param.name; });

struct MenuCase {
  std::string item;
  bool main_exists;
  std::vector<Request> actions;
  std::optional<int> exit_status;
};

class TrayMenu : public ::testing::TestWithParam<MenuCase> {};

TEST_P(TrayMenu, RunsTheItemsAction) {
  fake::FakeApp app;
  if (GetParam().main_exists) app.add_window("main", false);
  handle_tray_menu(app, GetParam().item);
  EXPECT_EQ(app.actions(), GetParam().actions);
  EXPECT_EQ(app.exit_status(), GetParam().exit_status);
}

std::vector<Request> reload_then_shown() {
  std::vector<Request> r = {{"eval", "main", "location.reload()"}};
  r.insert(r.end(), shown.begin(), shown.end());
  return r;
}

INSTANTIATE_TEST_SUITE_P(
    Items, TrayMenu,
    ::testing::Values(MenuCase{"show", true, shown, std::nullopt}, MenuCase{"show", false, {}, std::nullopt},
                      MenuCase{"reload", true, reload_then_shown(), std::nullopt},
                      MenuCase{"reload", false, {}, std::nullopt}, MenuCase{"quit", true, {{"exit", "", "0"}}, 0},
                      MenuCase{"quit", false, {{"exit", "", "0"}}, 0}, MenuCase{"Show", true, {}, std::nullopt},
                      MenuCase{"show ", true, {}, std::nullopt}, MenuCase{"", true, {}, std::nullopt},
                      MenuCase{"pelikent-tray", true, {}, std::nullopt}));

TEST(ShowMainWindow, RestoresAHiddenMinimisedWindowAndFocusesIt) {
  fake::FakeApp app;
  app.add_window("main", false);
  app.add_window("splash", true);
  app.minimize("main");
  show_main_window(app);
  const auto main = app.window("main");
  EXPECT_TRUE(main->visible);
  EXPECT_FALSE(main->minimized);
  EXPECT_TRUE(main->focused);
  EXPECT_EQ(app.actions(), shown);
  // The splash window is not touched.
  EXPECT_TRUE(app.window("splash")->visible);
}

TEST(ShowMainWindow, GoesOnAfterAFailedStep) {
  fake::FakeApp app;
  app.add_window("main", false);
  app.fail("show", "engine busy");
  app.fail("unminimize", "engine busy");
  show_main_window(app);
  EXPECT_EQ(app.actions(), shown);
}

TEST(TrayMenu, ReloadShowsTheWindowEvenWhenTheScriptFails) {
  fake::FakeApp app;
  app.add_window("main", false);
  app.fail("eval", "page gone");
  handle_tray_menu(app, "reload");
  EXPECT_EQ(app.actions(), reload_then_shown());
  EXPECT_TRUE(app.window("main")->visible);
}

}  // namespace
}  // namespace pelikent
