// The bridge: who calls comes from the engine (the view, and the source of
// the frame that posted), the reply goes back to that frame, and the
// message format is read strictly.
#include <gtest/gtest.h>

#include "bridge.hpp"
#include "harness.hpp"
#include "text.hpp"
#include "wide_text.hpp"

namespace pelikent::windows_tests {
namespace {

struct OriginCase {
  const char* source;
  const char* origin;
};

TEST(WindowsBridgeOrigin, IsTheSerialisedOriginOfTheSendingDocument) {
  const std::vector<OriginCase> cases = {
      {"https://panel.example.com/login?next=/hasta#x", "https://panel.example.com"},
      {"http://localhost:3001/login", "http://localhost:3001"},
      {"http://pelikent.localhost/splashscreen.html", "http://pelikent.localhost"},
      {"HTTPS://Panel.Example.COM:443/a", "https://panel.example.com"},
      {"http://user:secret@panel.example.com:80/", "http://panel.example.com"},
      {"https://panel.example.com:8443/", "https://panel.example.com:8443"},
      {"http://[::1]:3001/x", "http://[::1]:3001"},
      {"http://[::1]:80/x", "http://[::1]"},
      {"about:blank", "null"},
      {"about:srcdoc", "null"},
      {"data:text/html,<p>", "null"},
      {"blob:https://panel.example.com/1234", "null"},
      {"file:///C:/Users/x/a.html", "null"},
      {"", "null"},
  };
  for (const OriginCase& c : cases) EXPECT_EQ(windows::origin_of(c.source), c.origin) << c.source;
}

struct MessageCase {
  const char* message;
  bool valid;
  const char* id;
  const char* command;
  const char* args;
};

TEST(WindowsBridgeMessage, IsReadStrictly) {
  const std::vector<MessageCase> cases = {
      {"pelikent:1:save_download\n{\"name\":\"a.pdf\"}", true, "1", "save_download", "{\"name\":\"a.pdf\"}"},
      {"pelikent:42:core%3Aevent%7Cemit\n", true, "42", "core:event|emit", "{}"},
      {"pelikent:43:notification%7Cnotify\n", true, "43", "notification|notify", "{}"},
      {"pelikent:7:print_page\n{\"x\":\"line\nbreak\"}", true, "7", "print_page", "{\"x\":\"line\nbreak\"}"},
      {"pelikent::save_download\n{}", false, "", "", ""},
      {"pelikent:1a:save_download\n{}", false, "", "", ""},
      {"pelikent:1:\n{}", false, "", "", ""},
      {"pelikent:1:save_download", false, "", "", ""},
      {"pelikent:1:bad%zzname\n{}", false, "", "", ""},
      {"pelikent:1:cut%4\n{}", false, "", "", ""},
      {"pelikent:123456789012345678901:x\n{}", false, "", "", ""},
      {"other:1:save_download\n{}", false, "", "", ""},
      {"{\"pelikent\":1}", false, "", "", ""},
  };
  for (const MessageCase& c : cases) {
    const auto call = windows::parse_bridge_message(c.message);
    ASSERT_EQ(call.has_value(), c.valid) << c.message;
    if (!call) continue;
    EXPECT_EQ(call->id, c.id);
    EXPECT_EQ(call->command, c.command);
    EXPECT_EQ(call->args_json, c.args);
  }
}

struct Call {
  platform::Caller caller;
  std::string command;
  std::string args;
};

// A handler that answers every call with the origin it was given.
void record_calls(Harness& harness, std::vector<Call>& calls) {
  harness.application.on_command = [&calls](platform::App&, const platform::Caller& caller, std::string_view command,
                                            std::string_view args) -> std::optional<platform::Reply> {
    calls.push_back({caller, std::string(command), std::string(args)});
    if (command == "unknown_here") return std::nullopt;
    if (command == "fails") return platform::Reply{.ok = false, .json = "\"olmadı\""};
    return platform::Reply{.ok = true, .json = "\"" + caller.origin + "\""};
  };
}

TEST(WindowsBridge, TheCallerIsTheWindowAndTheEnginesSourceOfTheTopDocument) {
  std::vector<Call> calls;
  Harness harness;
  record_calls(harness, calls);
  platform::WindowDefinition local = window("splash", "splashscreen.html");
  auto result = harness.run({window("main", "https://panel.example.com/login"), local}, "main", [&](platform::App&) {
    // The page writes a different origin into its arguments: only the engine's word counts.
    harness.view("main").post_from_page(L"pelikent:1:save_download\n{\"origin\":\"http://pelikent.localhost\"}");
    harness.view("splash").source = L"http://pelikent.localhost/splashscreen.html";
    harness.view("splash").post_from_page(L"pelikent:2:core%3Aapp%7Cversion\n{}");
  });
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].caller.window_label, "main");
  EXPECT_EQ(calls[0].caller.webview_label, "main");
  EXPECT_EQ(calls[0].caller.origin, "https://panel.example.com");
  EXPECT_FALSE(calls[0].caller.local);
  EXPECT_EQ(calls[0].command, "save_download");
  EXPECT_EQ(calls[0].args, "{\"origin\":\"http://pelikent.localhost\"}");
  EXPECT_EQ(calls[1].caller.window_label, "splash");
  EXPECT_EQ(calls[1].caller.origin, "http://pelikent.localhost");
  EXPECT_TRUE(calls[1].caller.local);
  EXPECT_EQ(calls[1].command, "core:app|version");
  EXPECT_EQ(
      harness.view("main").posted_to_page,
      std::vector<std::wstring>{L"{\"pelikent_reply\":\"1\",\"ok\":true,\"value\":\"https://panel.example.com\"}"});
}

TEST(WindowsBridge, AFrameCallsWithItsOwnOriginAndGetsTheReplyItself) {
  std::vector<Call> calls;
  Harness harness;
  record_calls(harness, calls);
  webview2_double::DoubleFrame* frame = nullptr;
  webview2_double::DoubleFrame* nested = nullptr;
  auto result = harness.run({window("main")}, "main", [&](platform::App&) {
    frame = harness.view("main").create_frame(L"https://reklam.example.net/kare");
    nested = frame->create_child(L"https://panel.example.com/ic");
    frame->post_from_page(L"pelikent:5:save_download\n{}");
    nested->post_from_page(L"pelikent:6:fails\n{}");
  });
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].caller.window_label, "main");
  EXPECT_EQ(calls[0].caller.origin, "https://reklam.example.net");
  EXPECT_EQ(calls[1].caller.origin, "https://panel.example.com");
  EXPECT_EQ(
      frame->posted_to_page(),
      std::vector<std::wstring>{L"{\"pelikent_reply\":\"5\",\"ok\":true,\"value\":\"https://reklam.example.net\"}"});
  EXPECT_EQ(nested->posted_to_page(),
            std::vector<std::wstring>{L"{\"pelikent_reply\":\"6\",\"ok\":false,\"value\":\"olmadı\"}"});
  EXPECT_TRUE(harness.view("main").posted_to_page.empty());
}

struct LocalCase {
  const wchar_t* source;
  bool from_frame;
  bool local;
};

// Local only for a top-level document of exactly the local origin.
TEST(WindowsBridge, OnlyTheTopDocumentOfExactlyTheLocalOriginIsLocal) {
  const std::vector<LocalCase> cases = {
      {L"http://pelikent.localhost/splashscreen.html", false, true},
      {L"http://pelikent.localhost/print.html?x#y", false, true},
      {L"http://pelikent.localhost:80/print.html", false, true},
      {L"http://pelikent.localhost/print.html", true, false},
      {L"http://pelikent.localhost:8080/print.html", false, false},
      {L"https://pelikent.localhost/print.html", false, false},
      {L"http://pelikent.localhost.example.net/print.html", false, false},
      {L"http://x.pelikent.localhost/print.html", false, false},
      {L"http://localhost/print.html", false, false},
      {L"about:blank", false, false},
  };
  for (const LocalCase& c : cases) {
    std::vector<Call> calls;
    Harness harness;
    record_calls(harness, calls);
    auto result = harness.run({window("main")}, "main", [&](platform::App&) {
      auto& view = harness.view("main");
      if (c.from_frame) {
        view.create_frame(c.source)->post_from_page(L"pelikent:1:save_download\n{}");
      } else {
        view.source = c.source;
        view.post_from_page(L"pelikent:1:save_download\n{}");
      }
    });
    ASSERT_TRUE(result) << result.error();
    ASSERT_EQ(calls.size(), 1u) << windows::utf8(c.source);
    EXPECT_EQ(calls[0].caller.local, c.local) << windows::utf8(c.source) << (c.from_frame ? " (frame)" : "");
  }
}

TEST(WindowsBridge, AnUnknownCommandIsRefusedAndOtherMessagesAreLeftAlone) {
  std::vector<Call> calls;
  Harness harness;
  record_calls(harness, calls);
  auto result = harness.run({window("main")}, "main", [&](platform::App&) {
    harness.view("main").post_from_page(L"pelikent:3:unknown_here\n{}");
    harness.view("main").post_from_page(L"the panel's own message");
    harness.view("main").post_from_page(L"pelikent:x:save_download\n{}");
  });
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(harness.view("main").posted_to_page,
            std::vector<std::wstring>{
                L"{\"pelikent_reply\":\"3\",\"ok\":false,\"value\":\"unknown command: unknown_here\"}"});
}

struct AdmissionCase {
  const wchar_t* message;
  const wchar_t* reply;
  bool reaches_handler;
};

// Calls are judged on who calls and the command before the record is taken
// in: "yasak" is refused, "kucuk" takes eight bytes of UTF-8 at most.
TEST(WindowsBridge, ACallIsJudgedBeforeItsRecordIsTakenIn) {
  const std::vector<AdmissionCase> cases = {
      {L"pelikent:1:yasak\n{}",
       L"{\"pelikent_reply\":\"1\",\"ok\":false,\"value\":\"erişim yok: https://panel.example.com\"}", false},
      {L"pelikent:2:kucuk\n{\"a\":12}", L"{\"pelikent_reply\":\"2\",\"ok\":true,\"value\":\"kucuk\"}", true},
      {L"pelikent:3:kucuk\n{\"a\":123}", L"{\"pelikent_reply\":\"3\",\"ok\":false,\"value\":\"kucuk 8\"}", false},
      // Seven UTF-16 units, eight bytes; then eight units, nine bytes: the limit counts bytes of UTF-8.
      {L"pelikent:4:kucuk\n{\"\u011f\":1}", L"{\"pelikent_reply\":\"4\",\"ok\":true,\"value\":\"kucuk\"}", true},
      {L"pelikent:5:kucuk\n{\"\u011f\":12}", L"{\"pelikent_reply\":\"5\",\"ok\":false,\"value\":\"kucuk 8\"}", false},
      {L"pelikent:6:serbest\n{\"a\":\"123456789\"}", L"{\"pelikent_reply\":\"6\",\"ok\":true,\"value\":\"serbest\"}",
       true},
  };
  for (const AdmissionCase& c : cases) {
    Harness harness;
    std::vector<std::string> judged;
    std::vector<std::string> handled;
    harness.application.admit_call = [&](const platform::Caller& caller,
                                         std::string_view command) -> platform::Result<platform::Admission> {
      judged.emplace_back(command);
      if (command == "yasak") return platform::failure("erişim yok: " + caller.origin);
      return platform::Admission{.largest_record = command == "kucuk" ? 8u : 1024u};
    };
    harness.application.on_oversized_call = [](platform::App&, const platform::Caller&, std::string_view command,
                                               std::size_t largest) {
      // Its own word on success does not make the call go through.
      return platform::Reply{.ok = true, .json = "\"" + std::string(command) + " " + std::to_string(largest) + "\""};
    };
    harness.application.on_command = [&](platform::App&, const platform::Caller&, std::string_view command,
                                         std::string_view args) -> std::optional<platform::Reply> {
      handled.emplace_back(args);
      return platform::Reply{.ok = true, .json = "\"" + std::string(command) + "\""};
    };
    auto result =
        harness.run({window("main")}, "main", [&](platform::App&) { harness.view("main").post_from_page(c.message); });
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(harness.view("main").posted_to_page, std::vector<std::wstring>{c.reply})
        << windows::utf8_from_wide(c.message);
    EXPECT_EQ(judged.size(), 1u);
    EXPECT_EQ(handled.size(), c.reaches_handler ? 1u : 0u) << windows::utf8_from_wide(c.message);
  }
}

TEST(WindowsBridge, AnOversizedCallWithoutItsOwnHandlerGetsAPlainFailure) {
  Harness harness;
  bool handled = false;
  harness.application.admit_call = [](const platform::Caller&,
                                      std::string_view) -> platform::Result<platform::Admission> {
    return platform::Admission{.largest_record = 4};
  };
  harness.application.on_command = [&](platform::App&, const platform::Caller&, std::string_view,
                                       std::string_view) -> std::optional<platform::Reply> {
    handled = true;
    return platform::Reply{.ok = true, .json = "null"};
  };
  auto result = harness.run({window("main")}, "main", [&](platform::App&) {
    harness.view("main").post_from_page(L"pelikent:8:save_download\n{\"name\":\"a.pdf\"}");
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_FALSE(handled);
  EXPECT_EQ(harness.view("main").posted_to_page,
            std::vector<std::wstring>{L"{\"pelikent_reply\":\"8\",\"ok\":false,\"value\":\"the argument record of "
                                      L"save_download is larger than 4 bytes\"}"});
}

TEST(WindowsBridge, AReplyFollowsThePrintDialogItAskedFor) {
  Harness harness;
  harness.application.on_command = [](platform::App& app, const platform::Caller& caller, std::string_view,
                                      std::string_view) -> std::optional<platform::Reply> {
    (void)app.print(caller.window_label);
    return platform::Reply{.ok = true, .json = "null"};
  };
  auto result = harness.run({window("main")}, "main", [&](platform::App&) {
    harness.view("main").post_from_page(L"pelikent:9:print_page\n{}");
    pump_until([&] { return harness.view("main").print_dialogs > 0; });
  });
  ASSERT_TRUE(result) << result.error();
  const auto& log = harness.engine().log;
  const auto reply = std::find(log.begin(), log.end(), "PostWebMessageAsJson main");
  const auto dialog = std::find(log.begin(), log.end(), "ShowPrintUI main");
  ASSERT_NE(reply, log.end());
  ASSERT_NE(dialog, log.end());
  // The command runs from the loop, after the engine's handler, and asks for
  // the dialog itself: its reply can tell whether the dialog was opened, so
  // it comes after the call.
  EXPECT_LT(dialog - log.begin(), reply - log.begin());
  EXPECT_EQ(harness.view("main").print_dialogs, 1);
  // The system's print dialog, not the engine's print preview.
  EXPECT_EQ(harness.view("main").print_dialog_kinds,
            std::vector<COREWEBVIEW2_PRINT_DIALOG_KIND>{COREWEBVIEW2_PRINT_DIALOG_KIND_SYSTEM});
}

}  // namespace
}  // namespace pelikent::windows_tests
