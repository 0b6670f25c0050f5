// print_page tells the truth: where the runtime has no print dialog to ask
// for (no ICoreWebView2_16) or the engine refuses to open it, the print
// request fails, so the command fails and the page falls back to its own
// print; where it opens, the command succeeds and replies after it. The
// delayed print of a print window hears nothing of a failure.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "core/command_handler.hpp"
#include "core/settings.hpp"
#include "harness.hpp"
#include "text.hpp"
#include "wide_text.hpp"

namespace pelikent::windows_tests {
namespace {

using namespace std::chrono_literals;

struct PrintCase {
  const char* runtime;
  bool offers_print_dialog;
  bool print_dialog_fails;
  bool ok;
  int dialogs;
};

TEST(WindowsPrinting, PrintPageFailsWhereNoPrintDialogCanBeAskedFor) {
  const std::vector<PrintCase> cases = {
      {"a runtime with ICoreWebView2_16", true, false, true, 1},
      {"an older runtime", false, false, false, 0},
      {"a runtime whose ShowPrintUI fails", true, true, false, 0},
  };
  for (const PrintCase& c : cases) {
    Harness harness;
    harness.engine().offers_print_dialog = c.offers_print_dialog;
    harness.engine().print_dialog_fails = c.print_dialog_fails;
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

// The shell's own judgement and commands, on a main window at the panel.
void the_shells_commands(Harness& harness) {
  harness.application.admit_call = make_call_admitter();
  harness.application.on_command = make_command_handler();
}

std::string panel_address() { return "https://" + std::string(build_settings().panel_host) + "/panel"; }

bool logged(Harness& harness, const std::string& entry) {
  const auto& log = harness.engine().log;
  return std::find(log.begin(), log.end(), entry) != log.end();
}

TEST(WindowsPrinting, PrintPageFailsWithTheEnginesErrorWhenThePrintDialogDoesNotOpen) {
  Harness harness;
  the_shells_commands(harness);
  harness.engine().print_dialog_fails = true;
  auto result = harness.run({window("main", panel_address())}, "main", [&](platform::App&) {
    harness.view("main").post_from_page(L"pelikent:4:print_page\n{}");
    pump_pending();
  });
  ASSERT_TRUE(result) << result.error();
  // The engine was asked, refused, and the page hears why: its own print runs.
  EXPECT_TRUE(logged(harness, "ShowPrintUI failed main"));
  const std::string error = "the print dialog could not be opened: " + windows::system_error_text(E_FAIL);
  EXPECT_EQ(harness.view("main").posted_to_page,
            std::vector<std::wstring>{L"{\"pelikent_reply\":\"4\",\"ok\":false,\"value\":\"" + windows::wide(error) +
                                      L"\"}"});
  EXPECT_EQ(harness.view("main").print_dialogs, 0);
}

TEST(WindowsPrinting, APrintWindowWhoseDelayedPrintFailsStaysOpen) {
  Harness harness;
  the_shells_commands(harness);
  harness.engine().print_dialog_fails = true;
  std::string label;
  bool asked = false, stays = false, shown = false;
  auto result = harness.run({window("main", panel_address())}, "main", [&](platform::App& app) {
    harness.view("main").post_from_page(L"pelikent:5:print_html\n{\"html\":\"<p>Fatura</p>\"}");
    pump_pending();
    for (const std::string& made : app.window_labels())
      if (made.starts_with("print-")) label = made;
    // The print page loads, and 450 ms later its worker asks for the dialog,
    // which the engine refuses. The bound only keeps a broken glue from
    // hanging the test.
    asked = pump_until([&] { return logged(harness, "ShowPrintUI failed Yazdır"); }, 60s);
    pump_pending();
    stays = app.has_window(label);
    if (auto info = app.window_info(label)) shown = info->visible;
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(harness.view("main").posted_to_page,
            std::vector<std::wstring>{L"{\"pelikent_reply\":\"5\",\"ok\":true,\"value\":null}"});
  ASSERT_FALSE(label.empty()) << "no print window";
  EXPECT_TRUE(asked) << "the delayed print never asked for the dialog";
  EXPECT_TRUE(stays) << label << " went with the failed print";
  EXPECT_TRUE(shown) << label << " no longer shows";
  EXPECT_EQ(harness.view("Yazdır").print_dialogs, 0);
}

// A print asked for before the window's page scripts are in place waits for
// them; their registration ends in the engine's completion, and the dialog
// is asked for only after it has returned.
TEST(WindowsPrinting, APrintThatWaitedForTheViewIsNotAskedForInsideTheEnginesCompletion) {
  Harness harness;
  platform::Result<> asked = platform::failure("not asked");
  int dialogs = -1, inside = -1;
  auto result = harness.run({window("main")}, "main", [&](platform::App& app) {
    harness.engine().hold(webview2_double::Completion::script_registration);
    platform::WindowDefinition print = window("print-0", "print.html");
    ASSERT_TRUE(app.create_window(print));
    pump_until([&] { return harness.engine().view_titled("print-0") != nullptr; }, 30s);
    // The delayed print of a print window, from its own thread.
    std::thread([&] { asked = app.print("print-0"); }).join();
    pump_pending();
    harness.engine().release();
    DoubleWebView* view = harness.engine().view_titled("print-0");
    ASSERT_NE(view, nullptr);
    pump_until([&] { return view->print_dialogs > 0; }, 30s);
    dialogs = view->print_dialogs;
    inside = view->print_dialogs_inside_completions;
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(asked) << asked.error();
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(inside, 0) << "the print dialog was asked for inside the engine's completion";
}

}  // namespace
}  // namespace pelikent::windows_tests
