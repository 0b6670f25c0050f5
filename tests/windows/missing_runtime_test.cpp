// The start without a WebView2 runtime, through the real WebView2Loader.dll
// (Wine has no runtime: the loader reports it missing there).
#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "webview_environment.hpp"

namespace pelikent::windows_tests {
namespace {

TEST(WindowsMissingRuntime, TheStartFailsWithTheRuntimesNameAndWhereToGetIt) {
  platform::Manifest manifest;
  manifest.product_name = "Pelikent";
  manifest.identifier = "com.pelikent.test.missing-runtime";
  platform::WindowDefinition splash;
  splash.label = "splash";
  splash.url = "splashscreen.html";
  splash.inner_size = {460, 340};
  manifest.start_windows.push_back(splash);
  bool setup_ran = false;
  platform::Application application;
  application.setup = [&](platform::App&) -> platform::Result<> {
    setup_ran = true;
    return {};
  };
  auto result = platform::make_platform()->run(manifest, std::move(application));
  ASSERT_FALSE(result) << "the start went ahead with status " << *result;
  EXPECT_NE(result.error().find("Microsoft Edge WebView2 Runtime bulunamadı"), std::string::npos) << result.error();
  EXPECT_NE(result.error().find(std::string(windows::runtime_download_address)), std::string::npos) << result.error();
  EXPECT_FALSE(setup_ran);
}

TEST(WindowsMissingRuntime, OtherEngineFailuresNameTheirCode) {
  EXPECT_EQ(windows::environment_failure_text(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)),
            "Microsoft Edge WebView2 Runtime bulunamadı; https://developer.microsoft.com/microsoft-edge/webview2/ "
            "adresinden indirip kurun (0x80070002)");
  EXPECT_EQ(windows::environment_failure_text(E_ACCESSDENIED),
            "Microsoft Edge WebView2 ortamı oluşturulamadı (0x80070005)");
}

}  // namespace
}  // namespace pelikent::windows_tests
