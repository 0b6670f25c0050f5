// Resolution of catalogues and capabilities, on small fixtures.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/permissions/catalogue.hpp"
#include "core/permissions/resolve.hpp"

namespace pelikent::permissions {
namespace {

Catalogue catalogue(std::string_view json) {
  auto read = read_catalogue(json);
  EXPECT_TRUE(read) << read.error();
  return read.value_or(Catalogue{});
}

Capability capability(std::string_view json) {
  auto read = read_capability(json);
  EXPECT_TRUE(read) << read.error();
  return read.value_or(Capability{});
}

const char* own_catalogue = R"({
  "catalogue": "shell", "own": true, "commands": ["save", "print"],
  "permissions": [
    {"identifier": "allow-save", "allow": ["save"]},
    {"identifier": "allow-print", "allow": ["print"]},
    {"identifier": "deny-print", "deny": ["print"]}
  ]
})";

const char* files_catalogue = R"({
  "catalogue": "files", "commands": ["read", "write", "open"],
  "permissions": [
    {"identifier": "allow-read", "allow": ["read"]},
    {"identifier": "allow-write", "allow": ["write"]},
    {"identifier": "allow-open", "allow": ["open"], "scope": {"allow": ["/home/*"], "deny": ["/home/secret/*"]}},
    {"identifier": "everywhere", "scope": {"allow": ["/*"]}}
  ],
  "groups": {
    "reading": ["allow-read"],
    "default": ["reading", "allow-write", "allow-read", "everywhere"]
  }
})";

const char* app_catalogue = R"({
  "catalogue": "core:app", "commands": ["name"],
  "permissions": [{"identifier": "allow-name", "allow": ["name"]}],
  "groups": {"default": ["allow-name"]}
})";

const char* core_catalogue = R"({
  "catalogue": "core",
  "groups": {"default": ["core:app:default", "files:reading"]}
})";

std::vector<Catalogue> fixture_catalogues() {
  return {catalogue(own_catalogue), catalogue(files_catalogue), catalogue(app_catalogue), catalogue(core_catalogue)};
}

TEST(PermissionResolve, EntriesPerCommandGoLocalFirstThenRemotePatternsInOrder) {
  auto set = resolve(fixture_catalogues(), {capability(R"({
    "identifier": "a", "windows": ["main"], "webviews": ["view"], "local": true,
    "remote": ["https://b.example", "https://a.example/*"],
    "permissions": ["allow-save", "files:default"]
  })")});
  ASSERT_TRUE(set) << set.error();
  const std::vector<AclEntry> expected = {
      {std::nullopt, {"main"}, {"view"}, std::nullopt},
      {"https://b.example", {"main"}, {"view"}, std::nullopt},
      {"https://a.example/*", {"main"}, {"view"}, std::nullopt},
  };
  // Own commands keyed bare, the others by catalogue; "allow-read" reached
  // twice through the default group still gives one set of entries.
  ASSERT_EQ(set->allowed.size(), 3u);
  EXPECT_EQ(set->allowed.at("save"), expected);
  EXPECT_EQ(set->allowed.at("files|read"), expected);
  EXPECT_EQ(set->allowed.at("files|write"), expected);
  EXPECT_TRUE(set->denied.empty());
  // The scope-only permission of the default group is a global scope.
  ASSERT_EQ(set->global_scopes.size(), 1u);
  EXPECT_EQ(set->global_scopes.at("files"), (ScopeValues{{"/*"}, {}}));
  EXPECT_TRUE(set->command_scopes.empty());
}

TEST(PermissionResolve, NestedDefaultGroupsOfOtherCataloguesExpand) {
  auto set = resolve(fixture_catalogues(), {capability(R"({
    "identifier": "s", "windows": ["splash"], "local": true, "permissions": ["core:default"]
  })")});
  ASSERT_TRUE(set) << set.error();
  const std::vector<AclEntry> expected = {{std::nullopt, {"splash"}, {}, std::nullopt}};
  ASSERT_EQ(set->allowed.size(), 2u);
  EXPECT_EQ(set->allowed.at("core:app|name"), expected);
  EXPECT_EQ(set->allowed.at("files|read"), expected);
}

TEST(PermissionResolve, ScopesOfCommandPermissionsAreReferencedByTheirEntries) {
  auto set = resolve(fixture_catalogues(),
                     {
                         capability(R"({"identifier": "a", "windows": ["main"], "remote": ["https://a.example/*"],
                     "permissions": ["files:allow-open", "deny-print"]})"),
                         capability(R"({"identifier": "b", "windows": ["other"], "local": true,
                     "permissions": ["files:allow-open"]})"),
                     });
  ASSERT_TRUE(set) << set.error();
  ASSERT_EQ(set->command_scopes.size(), 2u);
  EXPECT_EQ(set->command_scopes[0], (ScopeValues{{"/home/*"}, {"/home/secret/*"}}));
  // Capabilities contribute in their order.
  EXPECT_EQ(set->allowed.at("files|open"),
            (std::vector<AclEntry>{{"https://a.example/*", {"main"}, {}, 0}, {std::nullopt, {"other"}, {}, 1}}));
  EXPECT_EQ(set->denied.at("print"), (std::vector<AclEntry>{{"https://a.example/*", {"main"}, {}, std::nullopt}}));
  EXPECT_FALSE(set->allowed.contains("print"));
  EXPECT_TRUE(set->global_scopes.empty());
}

struct FaultCase {
  const char* what;
  std::vector<const char*> catalogues;
  const char* capability;
  const char* error_part;
};

TEST(PermissionResolve, FaultsInTheDataAreReported) {
  const char* looping = R"({"catalogue": "loop", "commands": [],
                            "groups": {"a": ["b"], "b": ["loop:a"]}})";
  const char* unknown_command = R"({"catalogue": "bad", "commands": ["x"],
                                    "permissions": [{"identifier": "allow-y", "allow": ["y"]}]})";
  const char* twice = R"({"catalogue": "twice", "commands": ["x"],
                          "permissions": [{"identifier": "p", "allow": ["x"]}],
                          "groups": {"p": []}})";
  const std::vector<FaultCase> cases = {
      {"unknown permission",
       {own_catalogue},
       R"({"identifier": "c", "windows": ["main"], "local": true, "permissions": ["allow-delete"]})",
       "unknown permission shell:allow-delete"},
      {"unknown catalogue",
       {own_catalogue},
       R"({"identifier": "c", "windows": ["main"], "local": true, "permissions": ["nowhere:default"]})",
       "no catalogue for the permission nowhere:default"},
      {"group cycle",
       {looping},
       R"({"identifier": "c", "windows": ["main"], "local": true, "permissions": ["loop:a"]})",
       "cycle"},
      {"command not in its catalogue",
       {unknown_command},
       R"({"identifier": "c", "windows": ["main"], "local": true, "permissions": []})",
       "unknown command y"},
      {"identifier given twice",
       {twice},
       R"({"identifier": "c", "windows": ["main"], "local": true, "permissions": []})",
       "given twice"},
      {"no window and no web view",
       {own_catalogue},
       R"({"identifier": "c", "local": true, "permissions": ["allow-save"]})",
       "names no window and no web view"},
      {"no page context",
       {own_catalogue},
       R"({"identifier": "c", "windows": ["main"], "permissions": ["allow-save"]})",
       "neither local nor remote"},
  };
  for (const FaultCase& c : cases) {
    std::vector<Catalogue> catalogues;
    for (const char* json : c.catalogues) catalogues.push_back(catalogue(json));
    auto set = resolve(catalogues, {capability(c.capability)});
    ASSERT_FALSE(set) << c.what;
    EXPECT_NE(set.error().find(c.error_part), std::string::npos) << c.what << ": " << set.error();
  }
}

TEST(PermissionResolve, MalformedFilesAreRefusedWhenRead) {
  EXPECT_FALSE(read_catalogue(R"({"catalogue": "x", "commands": "save"})"));
  EXPECT_FALSE(read_catalogue(R"({"commands": []})"));
  EXPECT_FALSE(read_catalogue(R"({"catalogue": "x", "permissions": [{"allow": ["a"]}]})"));
  EXPECT_FALSE(read_catalogue(R"({"catalogue": "x",)"));
  EXPECT_FALSE(read_capability(R"({"identifier": "c", "windows": [1]})"));
  EXPECT_FALSE(read_capability(R"({"windows": ["main"]})"));
}

}  // namespace
}  // namespace pelikent::permissions
