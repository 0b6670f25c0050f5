// The asset table as the web views see it: lookups with their fallbacks,
// content types and the bytes of the files in src/ (the default window icon
// is in default_icon_test.cpp).
#include "core/assets.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "repository_files.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

using pelikent::testing::read_file;
using pelikent::testing::repository_root;

struct LookupCase {
  std::string request;
  std::optional<std::string> file;  // in src/; nothing: the lookup fails
  std::string content_type_or_error;
};

class AssetLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(AssetLookup, AnswersWithTheFileOrFailsWithItsPath) {
  const LookupCase& c = GetParam();
  auto asset = pelikent::lookup_asset(c.request);
  if (c.file) {
    ASSERT_TRUE(asset.has_value()) << asset.error();
    EXPECT_EQ(asset->content_type, c.content_type_or_error);
    EXPECT_EQ(asset->bytes, read_file(repository_root / "src" / *c.file));
  } else {
    ASSERT_FALSE(asset.has_value());
    EXPECT_EQ(asset.error(), c.content_type_or_error);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, AssetLookup,
                         testing::Values(LookupCase{"/splashscreen.html", "splashscreen.html", "text/html"},
                                         LookupCase{"/print.html", "print.html", "text/html"},
                                         LookupCase{"/logo.png", "logo.png", "image/png"},
                                         LookupCase{"logo.png", "logo.png", "image/png"},
                                         LookupCase{"/splashscreen", "splashscreen.html", "text/html"},
                                         LookupCase{"splashscreen", "splashscreen.html", "text/html"},
                                         LookupCase{"/print/", "print.html", "text/html"},
                                         LookupCase{"/logo.png/", "logo.png", "image/png"},
                                         LookupCase{"/%6Cogo.png", "logo.png", "image/png"},
                                         LookupCase{"/print%2Ehtml", "print.html", "text/html"},
                                         LookupCase{"%2Fsplashscreen", "splashscreen.html", "text/html"},
                                         LookupCase{"/", std::nullopt, "asset not found: index.html"},
                                         LookupCase{"", std::nullopt, "asset not found: index.html"},
                                         LookupCase{"/index.html", std::nullopt, "asset not found: index.html"},
                                         LookupCase{"/missing.png", std::nullopt, "asset not found: missing.png"},
                                         LookupCase{"/Logo.png", std::nullopt, "asset not found: Logo.png"},
                                         LookupCase{"/print.htm", std::nullopt, "asset not found: print.htm"},
                                         LookupCase{"/logo", std::nullopt, "asset not found: logo"},
                                         LookupCase{"/sub%20dir/a%zz", std::nullopt, "asset not found: sub dir/a%zz"},
                                         LookupCase{"/g%C3%BCn%2", std::nullopt, "asset not found: g\xC3\xBCn%2"},
                                         LookupCase{"/%2F", std::nullopt, "asset not found: /"},
                                         LookupCase{"//print.html", std::nullopt, "asset not found: /print.html"},
                                         LookupCase{"/print.html//", std::nullopt, "asset not found: print.html/"}));

TEST(AssetLookup, LogoIsTheSquareOpaquePng) {
  auto logo = pelikent::lookup_asset("/logo.png");
  ASSERT_TRUE(logo.has_value()) << logo.error();
  const Bytes& png = logo->bytes;
  ASSERT_GT(png.size(), 33u);
  const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));
  auto be32 = [&](std::size_t at) {
    return std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 | std::uint32_t(png[at + 2]) << 8 |
           png[at + 3];
  };
  EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
  EXPECT_EQ(be32(16), 1024u);  // width
  EXPECT_EQ(be32(20), 1024u);  // height
  EXPECT_EQ(png[24], 8);       // bits per channel
  EXPECT_EQ(png[25], 2);       // RGB, no alpha
  EXPECT_EQ(png[28], 0);       // not interlaced
}

}  // namespace
