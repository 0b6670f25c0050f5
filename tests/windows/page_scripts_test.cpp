// Page scripts: registered with the engine in the seam's order before the
// first navigation, the window's own guarded to the top-level document.
#include <gtest/gtest.h>

#include "harness.hpp"
#include "bridge.hpp"
#include "page_scripts.hpp"

namespace pelikent::windows_tests {
namespace {

TEST(WindowsPageScripts, AreRegisteredInOrderAndAllDoneBeforeTheFirstNavigation) {
  for (const bool global_api : {true, false}) {
    Harness harness;
    harness.manifest.global_page_api = global_api;
    harness.application.platform_page_scripts = {"/*core-events*/"};
    harness.application.plugins = {
        {"opener", {"/*opener*/"}}, {"notification", {"/*notification*/"}}, {"panel-shell", {"/*panel-shell*/"}}};
    platform::WindowDefinition main = window("main");
    main.page_scripts = {"/*window-own*/"};
    auto result = harness.run({main}, "main", [](platform::App&) {});
    ASSERT_TRUE(result) << result.error();
    const auto& view = harness.view("main");
    std::vector<std::string> expected = {std::string(windows::bridge_script())};
    if (global_api) expected.emplace_back(windows::global_api_script());
    for (const char* script : {"/*core-events*/", "/*opener*/", "/*notification*/", "/*panel-shell*/"})
      expected.emplace_back(script);
    expected.push_back(windows::top_level_only("/*window-own*/"));
    std::vector<std::string> registered;
    for (const auto& script : view.scripts) registered.push_back(script.text);
    EXPECT_EQ(registered, expected) << "global api " << global_api;
    ASSERT_EQ(view.scripts_completed_at_navigate.size(), 1u);
    EXPECT_EQ(view.scripts_completed_at_navigate[0], expected.size());
  }
}

TEST(WindowsPageScripts, TheWindowsOwnScriptsRunOnlyInTheTopLevelDocument) {
  const std::string guarded = windows::top_level_only("window.mark = 1;");
  EXPECT_TRUE(guarded.starts_with("if (window === window.top) (function () {\n"));
  EXPECT_NE(guarded.find("\nwindow.mark = 1;\n"), std::string::npos);
  // The bridge and the plugins are in every frame: no guard on them.
  const auto scripts = windows::document_scripts({}, {{"p", {"plugin();"}}}, false, {"own();"});
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_EQ(scripts[1], "plugin();");
  EXPECT_EQ(scripts[2], windows::top_level_only("own();"));
}

TEST(WindowsPageScripts, ScriptsEvaluatedBeforeThePageLoadsWaitForIt) {
  Harness harness;
  harness.application.setup = [&](platform::App& app) -> platform::Result<> {
    // Asked right after creation, before the engine has made the controller.
    return app.eval("main", "document.title");
  };
  auto result = harness.run({window("main")}, "main", [](platform::App&) {});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(harness.view("main").executed_scripts, std::vector<std::wstring>{L"document.title"});
  EXPECT_EQ(harness.engine().log, (std::vector<std::string>{"Navigate main", "ExecuteScript main"}));
}

}  // namespace
}  // namespace pelikent::windows_tests
