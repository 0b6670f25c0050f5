// The default window icon: the first image of icon.ico, decoded here with
// libpng (a library of the build machine: not in the Windows build).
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

// The first image of icon.ico, decoded here with libpng, independently of
// the packer that built the table.
Bytes first_ico_image_rgba() {
  const Bytes ico = read_file(repository_root / "shell/icons/icon.ico");
  auto le32 = [&](std::size_t at) {
    return std::uint32_t(ico[at]) | std::uint32_t(ico[at + 1]) << 8 | std::uint32_t(ico[at + 2]) << 16 |
           std::uint32_t(ico[at + 3]) << 24;
  };
  if (ico.size() < 22 || ico[6] != 16 || ico[7] != 16) return {};
  const std::uint32_t size = le32(14), offset = le32(18);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (offset + size > ico.size() || !png_image_begin_read_from_memory(&image, ico.data() + offset, size)) return {};
  image.format = PNG_FORMAT_RGBA;
  Bytes rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return {};
  return rgba;
}

TEST(DefaultWindowIcon, IsTheFirstImageOfTheIcoFile) {
  const auto icon = pelikent::default_window_icon();
  EXPECT_EQ(icon.width, 16);
  EXPECT_EQ(icon.height, 16);
  ASSERT_EQ(icon.rgba.size(), 1024u);
  const Bytes expected = first_ico_image_rgba();
  ASSERT_EQ(expected.size(), 1024u);
  EXPECT_EQ(icon.rgba, expected);
}

}  // namespace
