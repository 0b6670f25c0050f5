// The platform's own page commands, called through the command handler as
// pages call them: notifications, the opener, and the core queries and
// events of the splash page.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backends/fake/fake_app.hpp"
#include "core/command_handler.hpp"
#include "core/manifest.hpp"
#include "codecs/json_string_literal.hpp"
#include "codecs/json_value.hpp"
#include "core/plugins/event_hub.hpp"
#include "core/plugins/opener_scope.hpp"
#include "core/plugins/platform_command.hpp"

namespace pelikent::plugins {
namespace {

using fake::Request;

const platform::Caller panel_page{"main", "main", std::string("https://") + PELIKENT_PANEL_HOST, false};
const platform::Caller splash_page{"splash", "splash", "pelikent://app", true};

class PlatformCommands : public ::testing::Test {
 protected:
  platform::Reply call(const platform::Caller& caller, std::string_view command, std::string args = "") {
    auto reply = handler_(app_, caller, command, args);
    EXPECT_TRUE(reply.has_value()) << command;
    return reply.value_or(platform::Reply{false, "\"no reply\""});
  }

  fake::FakeApp app_;
  platform::CommandHandler handler_ = make_command_handler();
};

TEST_F(PlatformCommands, NotifyShowsTheDesktopNotification) {
  app_.add_window("main");
  auto reply =
      call(panel_page, "notification|notify", R"({"title":"Randevu hatırlatması","body":"Saat 14:30 — Ayşe Çelik"})");
  EXPECT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(reply.json, "null");
  EXPECT_EQ(app_.requests_of("notify"),
            (std::vector<Request>{{"notify", "", "Randevu hatırlatması\nSaat 14:30 — Ayşe Çelik"}}));

  reply = call(panel_page, "notification|notify", R"({"title":"Yalnız başlık"})");
  EXPECT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(app_.requests_of("notify").back().argument, "Yalnız başlık\n");
}

TEST_F(PlatformCommands, NotifyWithBadArgumentsShowsNothing) {
  struct Case {
    const char* args;
    const char* error_part;
  };
  const std::vector<Case> cases = {
      {R"({"body":"gövde"})", "missing required key title"},
      {R"({"title":3})", "`title`"},
      {R"({"title":"a","body":{"x":1}})", "`body`"},
      {R"(["title"])", "must be a JSON object"},
      {R"({"title":)", "invalid arguments of notification|notify"},
  };
  for (const Case& c : cases) {
    auto reply = call(panel_page, "notification|notify", c.args);
    EXPECT_FALSE(reply.ok) << c.args;
    auto text = codecs::json::parse(reply.json);
    ASSERT_TRUE(text && text->as_string()) << reply.json;
    EXPECT_NE(text->as_string()->find(c.error_part), std::string::npos) << c.args << ": " << reply.json;
  }
  EXPECT_TRUE(app_.requests_of("notify").empty());
}

TEST_F(PlatformCommands, ANotificationServiceFailureRejectsThePromise) {
  app_.fail("notify", "org.freedesktop.Notifications yok");
  auto reply = call(panel_page, "notification|notify", R"({"title":"t","body":"b"})");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json, "\"org.freedesktop.Notifications yok\"");
}

TEST_F(PlatformCommands, NotificationPermissionIsGrantedToAdmittedPages) {
  EXPECT_EQ(call(panel_page, "notification|is_permission_granted").json, "true");
  EXPECT_EQ(call(panel_page, "notification|request_permission", "{}").json, "\"granted\"");
  // The splash page is not admitted: the check answers, not the command.
  auto reply = call(splash_page, "notification|request_permission");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json, "\"Command notification|request_permission not allowed by ACL\"");
}

// The main window's grant carries no address scope, so the opener admits
// nothing, whatever the address.
TEST_F(PlatformCommands, TheOpenerOpensNothingForThePanel) {
  for (const char* url : {"https://example.org/", "http://example.org/a", "mailto:destek@example.org",
                          "tel:+902120000000", "file:///etc/passwd"}) {
    auto reply = call(panel_page, "opener|open_url", std::string(R"({"url":")") + url + "\"}");
    EXPECT_FALSE(reply.ok) << url;
    EXPECT_NE(reply.json.find("Not allowed to open url"), std::string::npos) << reply.json;
    EXPECT_NE(reply.json.find("outside the opener's granted scope"), std::string::npos) << reply.json;
  }
  EXPECT_TRUE(app_.requests_of("open_with_default").empty());
}

TEST(OpenerScope, AddressesWithinTheOpenerDefaultScope) {
  const permissions::ScopeValues defaults{{"mailto:*", "tel:*", "http://*", "https://*"}, {}};
  struct Case {
    const char* address;
    bool admitted;
  };
  const std::vector<Case> cases = {
      {"https://example.org/", true}, {"http://example.org/a?b", true}, {"mailto:a@example.org", true},
      {"tel:+90212", true},           {"file:///etc/passwd", false},    {"javascript:alert(1)", false},
      {"ftp://example.org/", false},  {"data:text/html,x", false},      {"httpx://example.org/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(address_in_scope(defaults, c.address), c.admitted) << c.address;
  EXPECT_FALSE(address_in_scope({}, "https://example.org/"));
  const permissions::ScopeValues with_denial{{"https://*"}, {"https://evil.example/*"}};
  EXPECT_TRUE(address_in_scope(with_denial, "https://good.example/"));
  EXPECT_FALSE(address_in_scope(with_denial, "https://evil.example/x"));
}

TEST(OpenerScope, AnAdmittedAddressGoesToTheDefaultHandlerParsed) {
  fake::FakeApp app;
  EventHub events;
  const permissions::ScopeValues defaults{{"mailto:*", "tel:*", "http://*", "https://*"}, {}};
  CommandContext context{app, panel_page, defaults, events};
  auto reply = run_platform_command(context, "opener|open_url", R"({"url":"HTTPS://Example.ORG/a b"})");
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->ok) << reply->json;
  ASSERT_EQ(app.requests_of("open_with_default").size(), 1u);
  EXPECT_EQ(app.requests_of("open_with_default")[0].argument, "https://example.org/a%20b");

  reply = run_platform_command(context, "opener|open_url", R"j({"url":"javascript:alert(1)"})j");
  ASSERT_TRUE(reply);
  EXPECT_FALSE(reply->ok);
  reply = run_platform_command(context, "opener|open_url", R"({"url":"not an address"})");
  ASSERT_TRUE(reply);
  EXPECT_FALSE(reply->ok);
  EXPECT_EQ(app.requests_of("open_with_default").size(), 1u);
}

TEST_F(PlatformCommands, WindowQueriesReadTheCallersWindowOrTheNamedOne) {
  ASSERT_TRUE(app_.create_window(splash_window_definition()));
  platform::WindowDefinition main;
  main.label = "main";
  main.title = "Pelikent — Panel";
  main.inner_size = {1280, 800};
  main.visible = false;
  ASSERT_TRUE(app_.create_window(main));

  struct Case {
    const char* command;
    const char* args;
    const char* reply;
  };
  const std::vector<Case> cases = {
      {"core:window|inner_size", "", R"({"width":460,"height":340})"},
      {"core:window|outer_size", "{}", R"({"width":460,"height":340})"},
      {"core:window|title", "", "\"Pelikent\""},
      {"core:window|is_visible", "", "true"},
      {"core:window|is_decorated", "", "false"},
      {"core:window|is_resizable", "", "false"},
      {"core:window|is_minimized", "", "false"},
      {"core:window|inner_size", R"({"label":"main"})", R"({"width":1280,"height":800})"},
      {"core:window|title", R"({"label":"main"})", "\"Pelikent — Panel\""},
      {"core:window|is_visible", R"({"label":"main"})", "false"},
      {"core:window|labels", "", R"(["splash","main"])"},
      {"core:webview|list", "",
       R"([{"label":"splash","window_label":"splash"},{"label":"main","window_label":"main"}])"},
      {"core:webview|size", "", R"({"width":460,"height":340})"},
  };
  for (const Case& c : cases) {
    auto reply = call(splash_page, c.command, c.args);
    EXPECT_TRUE(reply.ok) << c.command << " " << c.args << ": " << reply.json;
    EXPECT_EQ(reply.json, c.reply) << c.command << " " << c.args;
  }
  auto missing = call(splash_page, "core:window|inner_size", R"({"label":"print-9"})");
  EXPECT_FALSE(missing.ok);
}

TEST_F(PlatformCommands, AppQueriesComeFromTheManifest) {
  EXPECT_EQ(call(splash_page, "core:app|name").json, codecs::json_string_literal(manifest().product_name));
  EXPECT_EQ(call(splash_page, "core:app|version").json, codecs::json_string_literal(manifest().version));
  EXPECT_EQ(call(splash_page, "core:app|identifier").json, codecs::json_string_literal(manifest().identifier));
  EXPECT_EQ(call(splash_page, "core:app|name").json, "\"Pelikent\"");
}

TEST_F(PlatformCommands, EventsReachTheListeningWindowsOnly) {
  app_.add_window("splash");
  app_.add_window("main");
  EXPECT_TRUE(call(splash_page, "core:event|listen", R"({"event":"hazir","handler":"t1-1"})").ok);
  // Registering the same handler twice delivers once.
  EXPECT_TRUE(call(splash_page, "core:event|listen", R"({"event":"hazir","handler":"t1-1"})").ok);
  EXPECT_TRUE(call(splash_page, "core:event|listen", R"({"event":"hazir","handler":"t1-2"})").ok);

  auto reply = call(splash_page, "core:event|emit", R"({"event":"hazir","payload":{"adım":[1,"şimdi"]}})");
  EXPECT_TRUE(reply.ok) << reply.json;
  const std::string script = delivery_script("hazir", R"({"adım":[1,"şimdi"]})");
  EXPECT_EQ(app_.requests_of("eval"), (std::vector<Request>{{"eval", "splash", script}}));

  app_.clear_requests();
  EXPECT_TRUE(call(splash_page, "core:event|emit", R"({"event":"baska"})").ok);
  EXPECT_TRUE(call(splash_page, "core:event|emit_to", R"({"target":"main","event":"hazir"})").ok);
  EXPECT_TRUE(app_.requests_of("eval").empty());

  EXPECT_TRUE(call(splash_page, "core:event|emit_to", R"({"target":"splash","event":"hazir"})").ok);
  EXPECT_EQ(app_.requests_of("eval"), (std::vector<Request>{{"eval", "splash", delivery_script("hazir", "null")}}));

  app_.clear_requests();
  EXPECT_TRUE(call(splash_page, "core:event|unlisten", R"({"event":"hazir","handler":"t1-1"})").ok);
  EXPECT_TRUE(call(splash_page, "core:event|emit", R"({"event":"hazir"})").ok);
  EXPECT_EQ(app_.requests_of("eval").size(), 1u);  // t1-2 still listens
  app_.clear_requests();
  EXPECT_TRUE(call(splash_page, "core:event|unlisten", R"({"event":"hazir","handler":"t1-2"})").ok);
  EXPECT_TRUE(call(splash_page, "core:event|emit", R"({"event":"hazir"})").ok);
  EXPECT_TRUE(app_.requests_of("eval").empty());
}

TEST_F(PlatformCommands, ListenersOfAClosedWindowAreDropped) {
  app_.add_window("splash");
  EXPECT_TRUE(call(splash_page, "core:event|listen", R"({"event":"hazir","handler":"h"})").ok);
  app_.remove_window("splash");
  EXPECT_TRUE(call(splash_page, "core:event|emit", R"({"event":"hazir"})").ok);
  EXPECT_TRUE(app_.requests_of("eval").empty());
  // Coming back under the same label does not revive the old listener.
  app_.add_window("splash");
  EXPECT_TRUE(call(splash_page, "core:event|emit", R"({"event":"hazir"})").ok);
  EXPECT_TRUE(app_.requests_of("eval").empty());
}

TEST_F(PlatformCommands, EventNamesThatCouldBreakOutOfTheDeliveryAreRefused) {
  app_.add_window("splash");
  for (const char* args : {R"j({"event":"a\");alert(1);(\"","handler":"h"})j", R"({"event":"","handler":"h"})",
                           R"({"event":"ok","handler":"h h"})", R"({"handler":"h"})"}) {
    EXPECT_FALSE(call(splash_page, "core:event|listen", args).ok) << args;
  }
  EXPECT_FALSE(call(splash_page, "core:event|emit", R"({"event":"a b"})").ok);
}

}  // namespace
}  // namespace pelikent::plugins
