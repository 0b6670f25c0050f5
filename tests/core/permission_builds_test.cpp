// The two builds' tables: a release build grants the development start
// address's origin (the demo panel's http://localhost:3001 unless the build
// starts elsewhere) nothing; a build with a development start address grants
// it what the panel gets. The program carries the table of its build.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/permissions/access_check.hpp"
#include "core/permissions/permission_set.hpp"

namespace pelikent::permissions {

// Generated from the capabilities of each kind of build (shell/permissions).
const PermissionSet& release_permission_set();
const PermissionSet& development_permission_set();

namespace {

const std::string panel = std::string("https://") + PELIKENT_PANEL_HOST;

// What a table allows a command; a command missing from it is a failure of
// the test that asks, not an exception.
std::vector<AclEntry> allowed(const PermissionSet& set, const std::string& command) {
  const auto found = set.allowed.find(command);
  if (found == set.allowed.end()) {
    ADD_FAILURE() << command << " is not in the table";
    return {};
  }
  return found->second;
}

// The start address's origin in a development build, whatever its port.
const std::string development_origin = PELIKENT_DEVELOPMENT_ORIGIN;
const std::string shell_commands[] = {"save_download", "open_document",       "print_html",
                                      "print_page",    "notification|notify", "opener|open_url"};

TEST(PermissionBuilds, ReleaseTablesGrantTheDevelopmentPortNothing) {
  const AclEntry local{std::nullopt, {"main"}, {}, std::nullopt};
  const AclEntry remote{panel, {"main"}, {}, std::nullopt};
  const AclEntry remote_paths{panel + "/*", {"main"}, {}, std::nullopt};
  const AclEntry development{development_origin, {"main"}, {}, std::nullopt};
  const AclEntry development_paths{development_origin + "/*", {"main"}, {}, std::nullopt};
  for (const std::string& command : shell_commands) {
    EXPECT_EQ(allowed(release_permission_set(), command), (std::vector<AclEntry>{local, remote, remote_paths}))
        << command;
    EXPECT_EQ(allowed(development_permission_set(), command),
              (std::vector<AclEntry>{local, remote, remote_paths, development, development_paths}))
        << command;
  }
  // Nothing else differs.
  PermissionSet without = development_permission_set();
  for (auto& [command, entries] : without.allowed)
    std::erase_if(entries,
                  [](const AclEntry& entry) { return entry.remote && entry.remote->starts_with(development_origin); });
  EXPECT_EQ(without, release_permission_set());
}

TEST(PermissionBuilds, ACallerOnTheDevelopmentPortIsRefusedByARelease) {
  const platform::Caller on_port{"main", "main", development_origin, false};
  // A release that let the call through fails here (no error to read).
  const auto refused = check_access(release_permission_set(), "save_download", on_port);
  ASSERT_FALSE(refused) << "a release build allows save_download from " << development_origin;
  EXPECT_EQ(refused.error(), "Command save_download not allowed by ACL");
  EXPECT_TRUE(check_access(development_permission_set(), "save_download", on_port));
  const platform::Caller on_panel{"main", "main", panel, false};
  EXPECT_TRUE(check_access(release_permission_set(), "save_download", on_panel));
}

// A development build that starts on another port grants that port, and
// only it: a page there may call the commands, one on the demo's usual port
// may not (unless that is the start address).
TEST(PermissionBuilds, TheDevelopmentGrantFollowsTheStartAddressesOrigin) {
  const std::string start = PELIKENT_START_URL;
  if (start.empty()) {
    EXPECT_EQ(development_origin, "http://localhost:3001");
  } else {
    EXPECT_TRUE(start.starts_with(development_origin + "/") || start == development_origin) << start;
  }
  EXPECT_TRUE(check_access(development_permission_set(), "save_download", {"main", "main", development_origin, false}));
  for (const std::string other : {"http://localhost:3002", "http://127.0.0.1:3001", "http://localhost"}) {
    if (other == development_origin) continue;
    EXPECT_FALSE(check_access(development_permission_set(), "save_download", {"main", "main", other, false})) << other;
  }
}

TEST(PermissionBuilds, TheProgramCarriesTheTableOfItsBuild) {
  const bool development_build = std::string(PELIKENT_START_URL).size() > 0;
  EXPECT_EQ(builtin_permission_set(), development_build ? development_permission_set() : release_permission_set());
}

}  // namespace
}  // namespace pelikent::permissions
