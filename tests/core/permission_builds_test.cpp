// The two builds' tables: a release build grants the demo panel's
// http://localhost:3001 nothing; a build with a development start address
// grants it what the panel gets. The program carries the table of its build.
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
const std::string shell_commands[] = {"save_download", "open_document", "print_html", "print_page",
                                      "notification|notify", "opener|open_url"};

TEST(PermissionBuilds, ReleaseTablesGrantTheDevelopmentPortNothing) {
  const AclEntry local{std::nullopt, {"main"}, {}, std::nullopt};
  const AclEntry remote{panel, {"main"}, {}, std::nullopt};
  const AclEntry remote_paths{panel + "/*", {"main"}, {}, std::nullopt};
  const AclEntry development{"http://localhost:3001", {"main"}, {}, std::nullopt};
  const AclEntry development_paths{"http://localhost:3001/*", {"main"}, {}, std::nullopt};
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
    std::erase_if(entries, [](const AclEntry& entry) { return entry.remote && entry.remote->contains("localhost"); });
  EXPECT_EQ(without, release_permission_set());
}

TEST(PermissionBuilds, ACallerOnTheDevelopmentPortIsRefusedByARelease) {
  const platform::Caller on_port{"main", "main", "http://localhost:3001", false};
  // A release that let the call through fails here (no error to read).
  const auto refused = check_access(release_permission_set(), "save_download", on_port);
  ASSERT_FALSE(refused) << "a release build allows save_download from http://localhost:3001";
  EXPECT_EQ(refused.error(), "Command save_download not allowed by ACL");
  EXPECT_TRUE(check_access(development_permission_set(), "save_download", on_port));
  const platform::Caller on_panel{"main", "main", panel, false};
  EXPECT_TRUE(check_access(release_permission_set(), "save_download", on_panel));
}

TEST(PermissionBuilds, TheProgramCarriesTheTableOfItsBuild) {
  const bool development_build = std::string(PELIKENT_START_URL).size() > 0;
  EXPECT_EQ(builtin_permission_set(), development_build ? development_permission_set() : release_permission_set());
}

}  // namespace
}  // namespace pelikent::permissions
