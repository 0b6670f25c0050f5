// print_page tells the truth: where the runtime has no print dialog to ask
// for (no ICoreWebView2_16), the print request fails, so the command fails
// and the page falls back to its own print; where it has one, the command
// succeeds and the system's dialog follows its reply.
#include <gtest/gtest.h>

#include "harness.hpp"
#include "text.hpp"

namespace pelikent::windows_tests {
namespace {

struct PrintCase {
  const char* runtime;
  bool offers_print_dialog;
  bool ok;
  int dialogs;
};

TEST(WindowsPrinting, PrintPageFailsWhereNoPrintDialogCanBeAskedFor) {
  const std::vector<PrintCase> cases = {
      {"a runtime with ICoreWebView2_16", true, true, 1},
      {"an older runtime", false, false, 0},
  };
  for (const PrintCase& c : cases) {
    Harness harness;
    harness.engine().offers_print_dialog = c.offers_print_dialog;
    harness.application.on_command = [](platform::App& app, const platform::Caller&, std::string_view command,
                                        std::string&) -> std::optional<platform::Reply> {
      if (command != "print_page") return std::nullopt;
      // As the shell's print_page: the main window's print request, its failure the reply.
      auto window = app.find_window("main");
      if (!window) return platform::Reply{.ok = false, .json = "\"ana pencere yok\""};
      if (auto printed = window->print(); !printed) return platform::Reply{.ok = false, .json = "\"yazdirilamadi\""};
      return platform::Reply{.ok = true, .json = "null"};
    };
    auto result = harness.run({window("main")}, "main", [&](platform::App&) {
      harness.view("main").post_from_page(L"pelikent:3:print_page\n{}");
      pump_pending();
    });
    ASSERT_TRUE(result) << result.error();
    const auto& replies = harness.view("main").posted_to_page;
    ASSERT_EQ(replies.size(), 1u) << c.runtime;
    const std::wstring expected_head = std::wstring(L"{\"pelikent_reply\":\"3\",\"ok\":") + (c.ok ? L"true" : L"false");
    EXPECT_TRUE(replies[0].starts_with(expected_head)) << c.runtime << ": " << windows::utf8(replies[0]);
    EXPECT_EQ(harness.view("main").print_dialogs, c.dialogs) << c.runtime;
  }
}

TEST(WindowsPrinting, AskedOnTheUiThreadThePrintRequestFailsAtOnceWithoutADialog) {
  Harness harness;
  harness.engine().offers_print_dialog = false;
  platform::Result<> asked;
  auto result = harness.run({window("main")}, "main", [&](platform::App& app) {
    asked = app.print("main");
    pump_pending();
  });
  ASSERT_TRUE(result) << result.error();
  ASSERT_FALSE(asked);
  EXPECT_NE(asked.error().find("print dialog"), std::string::npos) << asked.error();
  EXPECT_EQ(harness.view("main").print_dialogs, 0);
}

}  // namespace
}  // namespace pelikent::windows_tests
