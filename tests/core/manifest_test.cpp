#include "core/manifest.hpp"

#include <gtest/gtest.h>

namespace pelikent {
namespace {

TEST(Manifest, CarriesTheIdentityAndPackageInformation) {
  const auto& m = manifest();
  EXPECT_EQ(m.product_name, "Pelikent");
  EXPECT_EQ(m.version, "1.0.0");
  EXPECT_EQ(m.identifier, "com.pelikent.desktop");
  EXPECT_EQ(m.package.name, "Pelikent");
  EXPECT_EQ(m.package.version_major, 1);
  EXPECT_EQ(m.package.version_minor, 0);
  EXPECT_EQ(m.package.version_patch, 0);
  EXPECT_EQ(m.package.authors, "Velmora Yazılım");
  EXPECT_EQ(m.package.description, "Pelikent klinik yönetimi — macOS masaüstü uygulaması");
  EXPECT_EQ(m.package.package_name, "pelikent-desktop");
}

TEST(Manifest, StartsExactlyTheSplashWindow) {
  const auto& windows = manifest().start_windows;
  ASSERT_EQ(windows.size(), 1u);
  const auto& splash = windows.front();
  EXPECT_EQ(splash.label, "splash");
  EXPECT_EQ(splash.url, "splashscreen.html");
  EXPECT_EQ(splash.title, "Pelikent");
  EXPECT_EQ(splash.inner_size.width, 460);
  EXPECT_EQ(splash.inner_size.height, 340);
  EXPECT_FALSE(splash.min_inner_size.has_value());
  EXPECT_TRUE(splash.centered);
  EXPECT_FALSE(splash.resizable);
  EXPECT_FALSE(splash.decorations);
  EXPECT_TRUE(splash.shadow);
  EXPECT_TRUE(splash.visible);
  EXPECT_TRUE(splash.focus);
  EXPECT_FALSE(splash.user_agent.has_value());
  EXPECT_TRUE(splash.page_scripts.empty());
  EXPECT_FALSE(splash.navigation);
  EXPECT_FALSE(splash.download);
  EXPECT_FALSE(splash.page_load);
}

TEST(Manifest, HasNoContentSecurityPolicyAndTheGlobalPageApi) {
  EXPECT_FALSE(manifest().content_security_policy.has_value());
  EXPECT_TRUE(manifest().global_page_api);
}

TEST(Manifest, ServesTheLocalPagesFromTheAssetTable) {
  ASSERT_TRUE(manifest().assets);
  const auto splash = manifest().assets("/splashscreen.html");
  ASSERT_TRUE(splash.has_value()) << splash.error();
  EXPECT_EQ(splash->content_type, "text/html");
  EXPECT_FALSE(splash->bytes.empty());
  const auto missing = manifest().assets("/yok.html");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "asset not found: yok.html");
}

TEST(Manifest, HasTheSixteenPixelDefaultWindowIcon) {
  const auto& icon = manifest().default_window_icon;
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 16);
  EXPECT_EQ(icon->height, 16);
  EXPECT_EQ(icon->rgba.size(), 1024u);
}

}  // namespace
}  // namespace pelikent
