// One version everywhere on Windows: the manifest's, as the program carries
// it, is the executable's version block (fixed part and strings), the NSIS
// installer's own version block, and the MSI's product version.
#include <gtest/gtest.h>

#include <string>

#include "core/manifest.hpp"
#include "installer_support.hpp"

namespace pelikent::windows {
namespace {

using namespace installer_testing;
using testing::windows_path;

TEST(OneVersion, TheManifestsVersionIsTheProgramsBothInstallersAndThePackages) {
  const auto& manifest = pelikent::manifest();
  const std::wstring version = wide_from_utf8(manifest.version);
  ASSERT_FALSE(version.empty());
  const std::wstring numbers = std::to_wstring(manifest.package.version_major) + L"." +
                               std::to_wstring(manifest.package.version_minor) + L"." +
                               std::to_wstring(manifest.package.version_patch);
  EXPECT_EQ(numbers, version);

  for (const char* program : {PELIKENT_EXE, PELIKENT_PACKED_EXE}) {
    SCOPED_TRACE(program);
    EXPECT_EQ(fixed_file_version(windows_path(program)), version + L".0");
    EXPECT_EQ(version_string(windows_path(program), L"FileVersion"), version);
    EXPECT_EQ(version_string(windows_path(program), L"ProductVersion"), version);
  }
  const auto installer = windows_path(PELIKENT_INSTALLER);
  EXPECT_EQ(fixed_file_version(installer), version + L".0");
  // The installer's strings are in its Turkish block (NSIS: language 1055, code page 1254).
  EXPECT_EQ(version_string(installer, L"ProductVersion", L"041f04e6"), version);
  EXPECT_EQ(version_string(installer, L"FileVersion", L"041f04e6"), version);
  EXPECT_EQ(
      msi_query(windows_path(PELIKENT_MSI), L"SELECT `Value` FROM `Property` WHERE `Property` = 'ProductVersion'"),
      std::optional<std::wstring>(version));
  EXPECT_EQ(msi_query(windows_path(PELIKENT_MSI), L"SELECT `Value` FROM `Property` WHERE `Property` = 'ProductName'"),
            std::optional<std::wstring>(wide_from_utf8(manifest.product_name)));
  EXPECT_EQ(msi_query(windows_path(PELIKENT_MSI), L"SELECT `Value` FROM `Property` WHERE `Property` = 'Manufacturer'"),
            std::optional<std::wstring>(wide_from_utf8(manifest.package.authors)));
}

}  // namespace
}  // namespace pelikent::windows
