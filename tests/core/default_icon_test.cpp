// The default window icon: the images of icon.ico, decoded here with libpng
// (a library of the build machine: not in the Windows build).
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <vector>

#include "core/assets.hpp"
#include "repository_files.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

using pelikent::testing::read_file;
using pelikent::testing::repository_root;

struct Decoded {
  int width = 0;
  int height = 0;
  Bytes rgba;
};

// Every image of icon.ico in file order, decoded here with libpng,
// independently of the packer that built the table.
std::vector<Decoded> ico_images_rgba() {
  const Bytes ico = read_file(repository_root / "shell/icons/icon.ico");
  auto le16 = [&](std::size_t at) { return std::uint32_t(ico[at]) | std::uint32_t(ico[at + 1]) << 8; };
  auto le32 = [&](std::size_t at) { return le16(at) | le16(at + 2) << 16; };
  std::vector<Decoded> images;
  if (ico.size() < 6) return images;
  for (std::uint32_t index = 0; index < le16(4) && 6 + 16 * (index + 1) <= ico.size(); ++index) {
    const std::size_t entry = 6 + 16 * index;
    const std::uint32_t size = le32(entry + 8), offset = le32(entry + 12);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (offset + size > ico.size() || !png_image_begin_read_from_memory(&image, ico.data() + offset, size)) return {};
    image.format = PNG_FORMAT_RGBA;
    Decoded decoded{static_cast<int>(image.width), static_cast<int>(image.height), Bytes(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, decoded.rgba.data(), 0, nullptr)) return {};
    images.push_back(std::move(decoded));
  }
  return images;
}

TEST(DefaultWindowIcon, IsTheFirstImageOfTheIcoFile) {
  const auto icon = pelikent::default_window_icon();
  EXPECT_EQ(icon.width, 16);
  EXPECT_EQ(icon.height, 16);
  ASSERT_EQ(icon.rgba.size(), 1024u);
  const auto images = ico_images_rgba();
  ASSERT_FALSE(images.empty());
  ASSERT_EQ(images.front().rgba.size(), 1024u);
  EXPECT_EQ(icon.rgba, images.front().rgba);
}

// A panel that draws the icon at 24 or 48 pixels, or at twice its size on
// a HiDPI screen, finds the file's own image of that size.
TEST(DefaultWindowIcon, CarriesEveryLargerImageOfTheIcoFileSmallestFirst) {
  const auto icon = pelikent::default_window_icon();
  const auto images = ico_images_rgba();
  ASSERT_EQ(images.size(), 6u);  // 16, 24, 32, 48, 64 and 256 pixels
  ASSERT_EQ(icon.larger.size(), images.size() - 1);
  int previous = icon.width;
  for (std::size_t i = 0; i < icon.larger.size(); ++i) {
    const auto& size = icon.larger[i];
    const auto& expected = images[i + 1];
    EXPECT_EQ(size.width, expected.width) << i;
    EXPECT_EQ(size.height, expected.height) << i;
    EXPECT_EQ(size.rgba.size(), static_cast<std::size_t>(expected.width) * expected.height * 4) << i;
    EXPECT_TRUE(size.rgba == expected.rgba) << "image " << i + 1 << " differs";
    EXPECT_TRUE(size.larger.empty()) << i;
    EXPECT_GT(size.width, previous) << i;
    previous = size.width;
  }
  EXPECT_EQ(icon.larger.back().width, 256);
}

}  // namespace
