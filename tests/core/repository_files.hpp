// Files of the repository itself (src/, shell/icons/), read as the tests'
// independent reference for what the build packed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace pelikent::testing {

inline const std::filesystem::path repository_root =
    std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();

inline std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << path;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace pelikent::testing
