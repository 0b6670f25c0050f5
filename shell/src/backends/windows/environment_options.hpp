// The options handed to the engine when the environment is created: our own
// ICoreWebView2EnvironmentOptions (the SDK's ready-made one needs WRL, which
// mingw lacks). Only what the engine asks through the base interface is
// offered; the engine's defaults hold for the later option interfaces.
#pragma once

#include <string>

#include "com_ptr.hpp"

namespace pelikent::windows {

struct EnvironmentOptionValues {
  std::wstring additional_browser_arguments;
  std::wstring language;
  // The oldest runtime this program works with: the SDK it was built with.
  std::wstring target_compatible_browser_version;
  bool allow_single_sign_on_using_os_primary_account = false;
};

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(EnvironmentOptionValues values);

}  // namespace pelikent::windows
