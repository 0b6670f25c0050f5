// The engine's settings as this shell wants them where WebView2's own
// default differs: no keyboard zoom in any window, the developer tools only
// in a development build, the engine's own texts in Turkish; and a context
// menu cut down to what leads somewhere.
#include <gtest/gtest.h>

#include "backends/shared/developer_tools.hpp"
#include "context_menu.hpp"
#include "harness.hpp"
#include "text.hpp"

namespace pelikent::windows_tests {
namespace {

using webview2_double::MenuEntry;

constexpr auto separator = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR;

TEST(WindowsSettings, EveryWindowHasNoKeyboardZoomAndTheDeveloperToolsOfItsBuild) {
  Harness harness;
  platform::WindowDefinition splash = window("splash", "splashscreen.html");
  auto result = harness.run({splash, window("main"), window("print-0", "print.html")}, "main", [](platform::App&) {});
  ASSERT_TRUE(result) << result.error();
  for (const char* label : {"splash", "main", "print-0"}) {
    EXPECT_FALSE(harness.view(label).zoom_control_enabled) << label;
    EXPECT_EQ(harness.view(label).dev_tools_enabled, shared::developer_tools_enabled) << label;
  }
}

TEST(WindowsSettings, TheEnginesOwnTextsAreTurkish) {
  Harness harness;
  auto result = harness.run({window("main")}, "main", [](platform::App&) {});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(harness.engine().language, L"tr");
}

std::vector<std::wstring> names_of(const std::vector<MenuEntry>& entries) {
  std::vector<std::wstring> names;
  for (const MenuEntry& entry : entries) names.push_back(entry.name);
  return names;
}

TEST(WindowsContextMenu, OnlyItemsThatLeadSomewhereInTheShellStay) {
  Harness harness;
  std::vector<MenuEntry> shown;
  auto result = harness.run({window("main")}, "main", [&](platform::App&) {
    shown = harness.view("main").request_context_menu(webview2_double::link_context_menu());
  });
  ASSERT_TRUE(result) << result.error();
  // Opening in a window of the engine's own, saving past the download hook,
  // the engine's print preview, QR codes, sharing and the inspector go.
  EXPECT_EQ(names_of(shown), (std::vector<std::wstring>{L"copyLinkLocation", L"separator", L"back", L"forward",
                                                        L"reload", L"separator", L"copy", L"paste", L"selectAll"}));
}

TEST(WindowsContextMenu, SeparatorsNeitherEndTheMenuNorComeTwice) {
  Harness harness;
  std::vector<MenuEntry> shown;
  auto result = harness.run({window("main")}, "main", [&](platform::App&) {
    shown = harness.view("main").request_context_menu({{L"separator", separator},
                                                       {L"openImageInNewWindow"},
                                                       {L"separator", separator},
                                                       {L"copyImage"},
                                                       {L"separator", separator},
                                                       {L"saveImageAs"},
                                                       {L"separator", separator},
                                                       {L"separator", separator},
                                                       {L"undo"},
                                                       {L"separator", separator},
                                                       {L"print"}});
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(names_of(shown), (std::vector<std::wstring>{L"copyImage", L"separator", L"undo"}));
}

TEST(WindowsContextMenu, TheInspectorStaysOnlyInADevelopmentBuild) {
  EXPECT_TRUE(windows::context_menu_item_stays(L"inspectElement", true));
  EXPECT_FALSE(windows::context_menu_item_stays(L"inspectElement", false));
  // Names a later runtime brings are not known to stay in the page.
  for (const wchar_t* name : {L"openLinkInNewWindow", L"saveLinkAs", L"saveAs", L"searchWebFor", L"unknown", L""})
    EXPECT_FALSE(windows::context_menu_item_stays(name, true)) << windows::utf8(name);
}

}  // namespace
}  // namespace pelikent::windows_tests
