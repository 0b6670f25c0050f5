// Who may call what: the access check on the built-in permission set, and
// its refusal as the page receives it.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backends/fake/fake_app.hpp"
#include "core/command_handler.hpp"
#include "core/permissions/access_check.hpp"
#include "core/permissions/patterns.hpp"

namespace pelikent::permissions {
namespace {

const std::string panel = std::string("https://") + PELIKENT_PANEL_HOST;
const std::string panel_over_http = std::string("http://") + PELIKENT_PANEL_HOST;

struct Case {
  const char* situation;
  std::string command;
  std::string window;
  std::string origin;  // "" with local set: a page of the shell's own origin
  bool local;
  std::optional<std::string> refusal;  // none: allowed
};

platform::Caller caller_of(const Case& c) { return platform::Caller{c.window, c.window, c.origin, c.local}; }

const std::string local_origin = "pelikent://app";
const bool development_build = std::string(PELIKENT_START_URL).size() > 0;

std::vector<Case> cases() {
  auto refused = [](std::string command) {
    return std::optional<std::string>("Command " + command + " not allowed by ACL");
  };
  const std::optional<std::string> allowed;
  return {
      {"panel over https, main window", "save_download", "main", panel, false, allowed},
      {"panel over https, main window", "print_html", "main", panel, false, allowed},
      {"panel over https, main window", "notification|notify", "main", panel, false, allowed},
      {"panel over https, main window", "opener|open_url", "main", panel, false, allowed},
      {"panel address with a path", "open_document", "main", panel + "/panel/faturalar", false, allowed},
      {"same host over plain http", "save_download", "main", panel_over_http, false, refused("save_download")},
      {"same host over plain http", "notification|notify", "main", panel_over_http, false,
       refused("notification|notify")},
      {"a host that only begins like the panel's", "save_download", "main", panel + ".example.org", false,
       refused("save_download")},
      {"the panel host on another port", "save_download", "main", panel + ":8443", false, refused("save_download")},
      // Granted only in a build with a development start address (this
      // test build); a release build refuses them (permission_builds_test).
      {"localhost:3001", "save_download", "main", "http://localhost:3001", false,
       development_build ? allowed : refused("save_download")},
      {"localhost:3001 at a deep path", "print_page", "main", "http://localhost:3001/panel/hastalar/12", false,
       development_build ? allowed : refused("print_page")},
      {"127.0.0.1:3001", "save_download", "main", "http://127.0.0.1:3001", false, refused("save_download")},
      {"localhost on another port", "save_download", "main", "http://localhost:3002", false, refused("save_download")},
      {"localhost on a longer port", "save_download", "main", "http://localhost:30011", false,
       refused("save_download")},
      {"localhost without a port", "save_download", "main", "http://localhost", false, refused("save_download")},
      {"localhost:3001 over https", "save_download", "main", "https://localhost:3001", false, refused("save_download")},
      {"local page in the main window", "save_download", "main", local_origin, true, allowed},
      {"local page in the main window", "notification|request_permission", "main", local_origin, true, allowed},
      {"local page in the main window, core command", "core:window|inner_size", "main", local_origin, true,
       refused("core:window|inner_size")},
      {"splash page, shell command", "save_download", "splash", local_origin, true, refused("save_download")},
      {"splash page, shell command", "print_page", "splash", local_origin, true, refused("print_page")},
      {"splash page, core command", "core:window|inner_size", "splash", local_origin, true, allowed},
      {"splash page, core event", "core:event|listen", "splash", local_origin, true, allowed},
      {"splash page, app name", "core:app|name", "splash", local_origin, true, allowed},
      {"splash page, notification command", "notification|notify", "splash", local_origin, true,
       refused("notification|notify")},
      {"splash window showing a remote page", "core:window|inner_size", "splash", panel, false,
       refused("core:window|inner_size")},
      {"print window, local page", "print_page", "print-1", local_origin, true, refused("print_page")},
      {"print window, local page", "save_download", "print-3", local_origin, true, refused("save_download")},
      {"print window, core command", "core:window|inner_size", "print-1", local_origin, true,
       refused("core:window|inner_size")},
      {"print window showing the panel", "print_html", "print-2", panel, false, refused("print_html")},
      {"panel page, core window query", "core:window|inner_size", "main", panel, false,
       refused("core:window|inner_size")},
      {"panel page, listening to an event", "core:event|listen", "main", panel, false, refused("core:event|listen")},
      {"cross-origin frame inside a panel page", "save_download", "main", "https://ads.example.net", false,
       refused("save_download")},
      {"cross-origin frame inside a panel page", "notification|notify", "main", "https://ads.example.net", false,
       refused("notification|notify")},
      {"sandboxed frame (opaque origin)", "save_download", "main", "null", false, refused("save_download")},
      {"command names are exact", "SAVE_DOWNLOAD", "main", panel, false, refused("SAVE_DOWNLOAD")},
      {"a command no catalogue has", "delete_everything", "main", panel, false, refused("delete_everything")},
      {"a window of an unknown label", "save_download", "mainx", panel, false, refused("save_download")},
  };
}

TEST(AccessCheck, CommandWindowAndCallingOrigin) {
  for (const Case& c : cases()) {
    auto grant = check_access(builtin_permission_set(), c.command, caller_of(c));
    std::string what = std::string(c.situation) + ": " + c.command + " from " + c.origin + " in " + c.window;
    if (c.refusal) {
      ASSERT_FALSE(grant) << what;
      EXPECT_EQ(grant.error(), *c.refusal) << what;
    } else {
      ASSERT_TRUE(grant) << what << ": " << grant.error();
      EXPECT_FALSE(grant->entries.empty()) << what;
      // Every kept entry is one the caller really fits.
      for (const AclEntry* entry : grant->entries) {
        EXPECT_EQ(entry->remote.has_value(), !c.local) << what;
        if (entry->remote) {
          EXPECT_TRUE(address_matches(*entry->remote, caller_address(caller_of(c)))) << what;
        }
      }
    }
  }
}

TEST(AccessCheck, ThePanelRootFitsBothPanelPatterns) {
  auto grant = check_access(builtin_permission_set(), "save_download", platform::Caller{"main", "main", panel, false});
  ASSERT_TRUE(grant) << grant.error();
  ASSERT_EQ(grant->entries.size(), 2u);
  EXPECT_EQ(*grant->entries[0]->remote, panel);
  EXPECT_EQ(*grant->entries[1]->remote, panel + "/*");
}

TEST(AccessCheck, ADenialWinsOverEveryGrant) {
  PermissionSet set;
  set.allowed["save_download"] = {{std::nullopt, {"main"}, {}, std::nullopt}};
  set.denied["save_download"] = {{std::nullopt, {"splash"}, {}, std::nullopt}};
  auto grant = check_access(set, "save_download", platform::Caller{"main", "main", local_origin, true});
  ASSERT_FALSE(grant);
  EXPECT_EQ(grant.error(), "Command save_download not allowed by ACL");
}

// A local page never passes for a remote one whose pattern its address
// happens to fit, nor a remote page for a local one.
TEST(AccessCheck, LocalAndRemoteContextsNeverCross) {
  PermissionSet set;
  set.allowed["save_download"] = {{"pelikent://app/*", {"main"}, {}, std::nullopt}};
  set.allowed["print_page"] = {{std::nullopt, {"main"}, {}, std::nullopt}};
  EXPECT_FALSE(check_access(set, "save_download", platform::Caller{"main", "main", local_origin, true}));
  EXPECT_TRUE(check_access(set, "save_download", platform::Caller{"main", "main", local_origin, false}));
  EXPECT_FALSE(check_access(set, "print_page", platform::Caller{"main", "main", local_origin, false}));
}

TEST(AccessCheck, WebViewPatternsAdmitACallerTheWindowPatternsDoNot) {
  PermissionSet set;
  set.allowed["print_page"] = {{std::nullopt, {}, {"panel-view"}, std::nullopt}};
  EXPECT_TRUE(check_access(set, "print_page", platform::Caller{"main", "panel-view", "", true}));
  EXPECT_FALSE(check_access(set, "print_page", platform::Caller{"panel-view", "other", "", true}));
}

// What the page receives: the refusal as a rejected promise, and the
// command never runs.
TEST(AccessCheck, ARefusedCallReachesNoCommand) {
  fake::FakeApp app;
  app.add_window("main");
  auto handler = make_command_handler();
  const platform::Caller frame{"main", "main", "https://ads.example.net", false};
  std::string record = R"({"title":"Reklam","body":"tıkla"})";
  auto reply = handler(app, frame, "notification|notify", record);
  ASSERT_TRUE(reply);
  EXPECT_FALSE(reply->ok);
  EXPECT_EQ(reply->json, "\"Command notification|notify not allowed by ACL\"");

  record = "";
  reply = handler(app, platform::Caller{"print-1", "print-1", local_origin, true}, "print_page", record);
  ASSERT_TRUE(reply);
  EXPECT_FALSE(reply->ok);
  EXPECT_EQ(reply->json, "\"Command print_page not allowed by ACL\"");

  record = R"({"name":"a.txt","data":"QQ=="})";
  reply = handler(app, platform::Caller{"splash", "splash", local_origin, true}, "save_download", record);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->json, "\"Command save_download not allowed by ACL\"");
  EXPECT_TRUE(app.requests().empty());
}

}  // namespace
}  // namespace pelikent::permissions
