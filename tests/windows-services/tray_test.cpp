// The tray icon and its balloons under Wine, against a stand-in taskbar
// (stand_in_taskbar.hpp) that receives every Shell_NotifyIconW call. The
// test then plays the shell: it sends the icon's messages as Windows sends
// them under version 4.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "backends/fake/fake_app.hpp"
#include "backends/windows/notifications.hpp"
#include "backends/windows/tray.hpp"
#include "backends/windows/wide_text.hpp"
#include "stand_in_taskbar.hpp"

namespace pelikent::windows {
namespace {

using Call = testing::TaskbarCall;
using testing::StandInTaskbar;

std::string text(const WCHAR* field) { return utf8_from_wide(field); }

// A 16-pixel image: red opaque in the top left corner, half-transparent
// blue in the top right, the rest clear.
platform::Icon test_icon() {
  platform::Icon icon{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 0)};
  const std::uint8_t red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 128};
  std::memcpy(&icon.rgba[0], red, 4);
  std::memcpy(&icon.rgba[15 * 4], blue, 4);
  return icon;
}

class TrayIcon : public ::testing::Test {
 protected:
  platform::TrayDefinition definition() {
    platform::TrayDefinition d;
    d.id = "pelikent-tray";
    d.icon = test_icon();
    d.tooltip = "Pelikent";
    d.menu = {{"show", "Pelikent'i aç", true}, {"reload", "Yenile", true}, {"quit", "Çıkış", true}};
    d.on_menu = [this](platform::App&, std::string_view id) { picked.emplace_back(id); };
    d.on_tray = [this](platform::App&, const platform::TrayEvent& e) { events.push_back(e); };
    return d;
  }
  // What the shell sends under version 4: the event and the icon's id in
  // lParam, the place on the screen in wParam.
  void shell_sends(const Tray& tray, UINT event) {
    SendMessageW(static_cast<HWND>(tray.window()), WM_APP + 1, MAKEWPARAM(100, 200), MAKELPARAM(event, tray.icon_id()));
  }
  std::vector<Call> taskbar_calls;
  fake::FakeApp app;
  std::vector<std::string> picked;
  std::vector<platform::TrayEvent> events;
};

TEST_F(TrayIcon, IsAddedWithItsTooltipAndIconThenSetToVersion4) {
  StandInTaskbar taskbar(taskbar_calls);
  auto tray = Tray::create(app, definition());
  ASSERT_TRUE(tray) << tray.error();
  ASSERT_EQ(taskbar_calls.size(), 2u);
  const auto& add = taskbar_calls[0];
  EXPECT_EQ(add.command, static_cast<ULONG_PTR>(NIM_ADD));
  EXPECT_EQ(reinterpret_cast<HWND>(static_cast<LONG_PTR>(add.record.window)), (*tray)->window());
  EXPECT_EQ(add.record.id, (*tray)->icon_id());
  EXPECT_EQ(add.record.flags & (NIF_MESSAGE | NIF_ICON | NIF_TIP), static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP));
  EXPECT_EQ(text(add.record.tip), "Pelikent");
  EXPECT_EQ(add.record.width, 16u);
  EXPECT_EQ(add.record.height, 16u);
  ASSERT_EQ(add.colour.size(), 16u * 16u * 4u);
  // Windows keeps colours as blue, green, red, alpha.
  EXPECT_EQ(std::vector<std::uint8_t>(add.colour.begin(), add.colour.begin() + 4),
            (std::vector<std::uint8_t>{0, 0, 255, 255}));
  EXPECT_EQ(std::vector<std::uint8_t>(add.colour.begin() + 60, add.colour.begin() + 64),
            (std::vector<std::uint8_t>{255, 0, 0, 128}));
  EXPECT_EQ(add.colour[4 * 17 + 3], 0);  // a clear pixel stays clear
  EXPECT_EQ(taskbar_calls[1].command, static_cast<ULONG_PTR>(NIM_SETVERSION));
  EXPECT_EQ(taskbar_calls[1].record.version, static_cast<UINT>(NOTIFYICON_VERSION_4));
  tray->reset();
  ASSERT_EQ(taskbar_calls.size(), 3u);
  EXPECT_EQ(taskbar_calls[2].command, static_cast<ULONG_PTR>(NIM_DELETE));
}

TEST_F(TrayIcon, ClicksReachTheTrayHandlerAsTheSeamNamesThem) {
  StandInTaskbar taskbar(taskbar_calls);
  auto tray = Tray::create(app, definition());
  ASSERT_TRUE(tray) << tray.error();
  using Kind = platform::TrayEvent::Kind;
  using platform::ButtonState;
  using platform::MouseButton;
  struct Case {
    UINT message;
    Kind kind;
    MouseButton button;
    ButtonState state;
  };
  const Case cases[] = {
      {WM_LBUTTONDOWN, Kind::click, MouseButton::left, ButtonState::down},
      {WM_LBUTTONUP, Kind::click, MouseButton::left, ButtonState::up},
      {NIN_KEYSELECT, Kind::click, MouseButton::left, ButtonState::up},
      {WM_LBUTTONDBLCLK, Kind::double_click, MouseButton::left, ButtonState::down},
      {WM_RBUTTONUP, Kind::click, MouseButton::right, ButtonState::up},
      {WM_MOUSEMOVE, Kind::move, MouseButton::left, ButtonState::up},
  };
  for (const auto& c : cases) {
    events.clear();
    shell_sends(**tray, c.message);
    ASSERT_EQ(events.size(), 1u) << c.message;
    EXPECT_EQ(events[0].kind, c.kind) << c.message;
    EXPECT_EQ(events[0].button, c.button) << c.message;
    EXPECT_EQ(events[0].state, c.state) << c.message;
  }
  // Another icon's id is not this icon's business.
  events.clear();
  SendMessageW(static_cast<HWND>((*tray)->window()), WM_APP + 1, 0, MAKELPARAM(WM_LBUTTONUP, 9));
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(picked.empty());
}

// Plays the user at the open menu from another thread: notes who has the
// foreground and what the menu says, then moves down to the item and presses
// Enter.
struct MenuUser {
  std::atomic<bool> menu_seen{false};
  HWND foreground = nullptr;
  std::vector<std::string> items;
  void pick(int index) {
    for (int round = 0; round < 1200; ++round) {
      HWND popup = FindWindowW(L"#32768", nullptr);
      if (popup && IsWindowVisible(popup)) {
        foreground = GetForegroundWindow();
        HMENU menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
        for (int i = 0; menu && i < GetMenuItemCount(menu); ++i) {
          wchar_t label[128] = {};
          GetMenuStringW(menu, static_cast<UINT>(i), label, 128, MF_BYPOSITION);
          items.push_back(utf8_from_wide(label));
        }
        menu_seen = true;
        for (int i = 0; i <= index; ++i) PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageW(popup, WM_KEYDOWN, VK_RETURN, 0);
        return;
      }
      Sleep(25);
    }
  }
};

TEST_F(TrayIcon, ARightClickOpensTheMenuInTheForegroundAndAPickedItemReachesTheMenuHandler) {
  StandInTaskbar taskbar(taskbar_calls);
  auto tray = Tray::create(app, definition());
  ASSERT_TRUE(tray) << tray.error();
  MenuUser user;
  std::thread playing([&] { user.pick(1); });
  shell_sends(**tray, WM_CONTEXTMENU);  // returns once the menu has closed
  playing.join();
  ASSERT_TRUE(user.menu_seen) << "no menu";
  EXPECT_EQ(user.foreground, (*tray)->window());
  EXPECT_EQ(user.items, (std::vector<std::string>{"Pelikent'i aç", "Yenile", "Çıkış"}));
  EXPECT_EQ(picked, std::vector<std::string>{"reload"});
  EXPECT_TRUE(events.empty());
}

TEST_F(TrayIcon, IsAddedAgainWhenTheTaskbarStartsAgain) {
  StandInTaskbar taskbar(taskbar_calls);
  auto tray = Tray::create(app, definition());
  ASSERT_TRUE(tray) << tray.error();
  taskbar_calls.clear();
  SendMessageW(static_cast<HWND>((*tray)->window()), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  ASSERT_EQ(taskbar_calls.size(), 2u);
  EXPECT_EQ(taskbar_calls[0].command, static_cast<ULONG_PTR>(NIM_ADD));
  EXPECT_EQ(text(taskbar_calls[0].record.tip), "Pelikent");
  EXPECT_EQ(taskbar_calls[1].command, static_cast<ULONG_PTR>(NIM_SETVERSION));
}

TEST_F(TrayIcon, WithoutATaskbarYetTheIconComesWithTheTaskbar) {
  auto tray = Tray::create(app, definition());
  ASSERT_TRUE(tray) << tray.error();
  EXPECT_FALSE((*tray)->shown());
  EXPECT_FALSE(show_notification(**tray, "İndirme tamamlandı", "x"));
  StandInTaskbar taskbar(taskbar_calls);
  // Explorer tells every top-level window when its taskbar is up.
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0, SMTO_ABORTIFHUNG, 5000,
                      &ignored);
  EXPECT_TRUE((*tray)->shown());
  ASSERT_FALSE(taskbar_calls.empty());
  EXPECT_EQ(taskbar_calls[0].command, static_cast<ULONG_PTR>(NIM_ADD));
}

// Windows ends a session (log-off, shutdown, the Restart Manager before an
// update) through every top-level window: the tray's window says yes to
// WM_QUERYENDSESSION, ends the program on WM_ENDSESSION when the session
// does end, and on WM_CLOSE (what the Restart Manager sends to what is left)
// ends it too instead of going alone.
TEST_F(TrayIcon, TheSystemsEndOfTheSessionAndItsCloseEndTheProgram) {
  StandInTaskbar taskbar(taskbar_calls);
  auto tray = Tray::create(app, definition());
  ASSERT_TRUE(tray) << tray.error();
  std::vector<bool> ends;
  (*tray)->on_end([&](bool at_once) { ends.push_back(at_once); });
  HWND window = static_cast<HWND>((*tray)->window());
  EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP), static_cast<LRESULT>(TRUE));
  EXPECT_TRUE(ends.empty()) << "ended before the session ends";
  // Another program kept the session: nothing ends.
  SendMessageW(window, WM_ENDSESSION, FALSE, ENDSESSION_CLOSEAPP);
  EXPECT_TRUE(ends.empty());
  SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP);
  EXPECT_EQ(ends, std::vector<bool>{true});
  SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(ends, (std::vector<bool>{true, false}));
  EXPECT_TRUE(IsWindow(window)) << "the tray's window went alone";
  // The icon goes once, however often it is asked to.
  taskbar_calls.clear();
  (*tray)->remove_icon();
  (*tray)->remove_icon();
  ASSERT_EQ(taskbar_calls.size(), 1u);
  EXPECT_EQ(taskbar_calls[0].command, static_cast<ULONG_PTR>(NIM_DELETE));
  EXPECT_FALSE((*tray)->shown());
}

TEST_F(TrayIcon, NotificationsAreBalloonsOfTheIcon) {
  StandInTaskbar taskbar(taskbar_calls);
  auto tray = Tray::create(app, definition());
  ASSERT_TRUE(tray) << tray.error();
  struct Case {
    std::string title, body, shown_title, shown_body;
  };
  const std::string long_body = std::string(250, 'a') + "ğüşiöç İ";  // 258 characters
  const std::string emoji_at_cut = std::string(62, 'b') + "😀";       // a surrogate pair at 62, 63
  const Case cases[] = {
      {"İndirme tamamlandı", "fatura ğüşiöç.pdf İndirilenler klasörüne kaydedildi.", "İndirme tamamlandı",
       "fatura ğüşiöç.pdf İndirilenler klasörüne kaydedildi."},
      {"Başlık", long_body, "Başlık", std::string(250, 'a') + "ğüşiö"},
      {emoji_at_cut, "", std::string(62, 'b'), ""},
  };
  for (const auto& c : cases) {
    taskbar_calls.clear();
    auto shown = show_notification(**tray, c.title, c.body);
    ASSERT_TRUE(shown) << shown.error();
    ASSERT_EQ(taskbar_calls.size(), 1u);
    const auto& call = taskbar_calls[0];
    EXPECT_EQ(call.command, static_cast<ULONG_PTR>(NIM_MODIFY));
    EXPECT_TRUE(call.record.flags & NIF_INFO);
    EXPECT_EQ(text(call.record.info_title), c.shown_title);
    EXPECT_EQ(text(call.record.info), c.shown_body);
    EXPECT_EQ(call.record.info_flags & NIIF_ICON_MASK, static_cast<DWORD>(NIIF_INFO));
    EXPECT_TRUE(call.record.info_flags & NIIF_RESPECT_QUIET_TIME) << "news keeps to the user's quiet time";
  }
  // In quiet time a balloon "is not queued; it is simply dismissed"
  // (NOTIFYICONDATA, NIIF_RESPECT_QUIET_TIME): a failure's never asks for it.
  taskbar_calls.clear();
  ASSERT_TRUE(show_notification(**tray, "İndirme tamamlanamadı", "Dosya kaydedilemedi; yeniden deneyin.",
                                platform::Notice::failure));
  ASSERT_EQ(taskbar_calls.size(), 1u);
  EXPECT_EQ(text(taskbar_calls[0].record.info_title), "İndirme tamamlanamadı");
  EXPECT_FALSE(taskbar_calls[0].record.info_flags & NIIF_RESPECT_QUIET_TIME);
}

}  // namespace
}  // namespace pelikent::windows
