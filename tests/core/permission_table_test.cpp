// The permission set the program carries: what each capability grants and
// to whom, entry by entry.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/permissions/catalogue.hpp"
#include "core/permissions/patterns.hpp"
#include "core/permissions/permission_set.hpp"
#include "core/permissions/resolve.hpp"
#include "core/plugins/platform_command.hpp"

namespace pelikent::permissions {
namespace {

const std::string panel = std::string("https://") + PELIKENT_PANEL_HOST;

// What the main window's capability grants: the shell's own commands, the
// notification commands and the opener's open-address command alone.
const std::vector<std::string> main_commands = {
    "open_document",
    "print_html",
    "print_page",
    "save_download",
    "notification|is_permission_granted",
    "notification|request_permission",
    "notification|notify",
    "opener|open_url",
};

// The core default group: every core page command the platform has.
const std::vector<std::string> core_default_commands = {
    "core:app|name",
    "core:app|version",
    "core:app|identifier",
    "core:event|listen",
    "core:event|unlisten",
    "core:event|emit",
    "core:event|emit_to",
    "core:window|labels",
    "core:window|inner_size",
    "core:window|outer_size",
    "core:window|outer_position",
    "core:window|is_visible",
    "core:window|is_focused",
    "core:window|is_minimized",
    "core:window|is_maximized",
    "core:window|is_decorated",
    "core:window|is_resizable",
    "core:window|title",
    "core:window|scale_factor",
    "core:webview|list",
    "core:webview|size",
};

// Five in a build with a development start address (this test build),
// the first three in a release build.
TEST(PermissionTable, MainCapabilityGivesEachOfItsCommandsFiveEntriesInOrder) {
  std::vector<AclEntry> expected = {
      {std::nullopt, {"main"}, {}, std::nullopt},
      {panel, {"main"}, {}, std::nullopt},
      {panel + "/*", {"main"}, {}, std::nullopt},
      {"http://localhost:3001", {"main"}, {}, std::nullopt},
      {"http://localhost:3001/*", {"main"}, {}, std::nullopt},
  };
  if (std::string(PELIKENT_START_URL).empty()) expected.resize(3);
  const auto& allowed = builtin_permission_set().allowed;
  for (const std::string& command : main_commands) {
    auto found = allowed.find(command);
    ASSERT_NE(found, allowed.end()) << command;
    EXPECT_EQ(found->second, expected) << command;
  }
}

TEST(PermissionTable, CoreDefaultCommandsHaveOneLocalSplashEntry) {
  const std::vector<AclEntry> expected = {{std::nullopt, {"splash"}, {}, std::nullopt}};
  const auto& allowed = builtin_permission_set().allowed;
  for (const std::string& command : core_default_commands) {
    auto found = allowed.find(command);
    ASSERT_NE(found, allowed.end()) << command;
    EXPECT_EQ(found->second, expected) << command;
  }
}

TEST(PermissionTable, HoldsNothingElse) {
  const PermissionSet& set = builtin_permission_set();
  std::vector<std::string> keys;
  for (const auto& [command, entries] : set.allowed) keys.push_back(command);
  std::vector<std::string> expected = main_commands;
  expected.insert(expected.end(), core_default_commands.begin(), core_default_commands.end());
  std::ranges::sort(keys);
  std::ranges::sort(expected);
  EXPECT_EQ(keys, expected);
  EXPECT_TRUE(set.denied.empty());
  EXPECT_TRUE(set.command_scopes.empty());
  EXPECT_TRUE(set.global_scopes.empty());
}

TEST(PermissionTable, NoEntryAdmitsAPrintWindowOrUsesAWildcardLabel) {
  for (const auto& [command, entries] : builtin_permission_set().allowed) {
    for (const AclEntry& entry : entries) {
      for (const auto* patterns : {&entry.windows, &entry.webviews}) {
        for (const std::string& pattern : *patterns) {
          EXPECT_EQ(pattern.find_first_of("*?["), std::string::npos) << command << " " << pattern;
          for (const char* print_window : {"print-1", "print-2", "print-417"})
            EXPECT_FALSE(label_matches(pattern, print_window)) << command << " " << pattern;
        }
      }
    }
  }
}

// The catalogues list no command the platform does not have, and the
// platform has no command that no catalogue lists.
TEST(PermissionTable, EveryPlatformCommandInTheTableIsImplemented) {
  for (const auto& [command, entries] : builtin_permission_set().allowed) {
    if (command.find('|') == std::string::npos) continue;
    EXPECT_NE(plugins::find_platform_command(command), nullptr) << command;
  }
  EXPECT_EQ(plugins::find_platform_command("notification|cancel"), nullptr);
  EXPECT_EQ(plugins::find_platform_command("core:window|close"), nullptr);
}

std::string read_source(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The table the build wrote equals what the resolver makes of the data in
// the tree today, so the generated C++ neither lost nor altered an entry.
TEST(PermissionTable, GeneratedTableEqualsTheResolvedSourceData) {
  const std::filesystem::path shell = std::filesystem::path(__FILE__).parent_path() / "../../shell";
  std::vector<Catalogue> catalogues;
  for (const auto& file : std::filesystem::directory_iterator(shell / "permissions")) {
    if (file.path().extension() != ".json") continue;
    auto catalogue = read_catalogue(read_source(file.path()));
    ASSERT_TRUE(catalogue) << file.path() << ": " << catalogue.error();
    catalogues.push_back(*catalogue);
  }
  std::vector<Capability> capabilities;
  // A build with a development start address carries the development
  // capability too, between the two.
  std::vector<const char*> names = {"main-capability.json", "splash-capability.json"};
  if (std::string(PELIKENT_START_URL).size() > 0) names.insert(names.begin() + 1, "development-capability.json");
  for (const char* name : names) {
    std::string text = read_source(shell / "capabilities" / name);
    for (std::size_t at; (at = text.find("@PELIKENT_PANEL_HOST@")) != std::string::npos;)
      text.replace(at, 21, PELIKENT_PANEL_HOST);
    constexpr std::string_view development_origin = "@PELIKENT_DEVELOPMENT_ORIGIN@";
    for (std::size_t at; (at = text.find(development_origin)) != std::string::npos;)
      text.replace(at, development_origin.size(), PELIKENT_DEVELOPMENT_ORIGIN);
    auto capability = read_capability(text);
    ASSERT_TRUE(capability) << name << ": " << capability.error();
    capabilities.push_back(*capability);
  }
  auto resolved = resolve(catalogues, capabilities);
  ASSERT_TRUE(resolved) << resolved.error();
  EXPECT_EQ(*resolved, builtin_permission_set());
}

}  // namespace
}  // namespace pelikent::permissions
