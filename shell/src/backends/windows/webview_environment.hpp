// The engine's environment, made once at start: the user data folder under
// %LOCALAPPDATA%\<identifier>, and the runtime found by the loader. Without
// a runtime the start fails with a message that names it and says where to
// get it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "com_ptr.hpp"
#include "platform/platform.hpp"

namespace pelikent::windows {

inline constexpr std::string_view runtime_download_address = "https://developer.microsoft.com/microsoft-edge/webview2/";

// What the user reads when the environment cannot be made: for a missing
// runtime its name and where to get it, otherwise the engine's error code.
std::string environment_failure_text(HRESULT result);

// %LOCALAPPDATA%\<identifier>.
platform::Result<std::filesystem::path> user_data_folder(std::string_view identifier);

using EnvironmentReady = std::function<void(platform::Result<ComPtr<ICoreWebView2Environment>>)>;

// Starts making the environment; `ready` runs on the UI thread from the
// message loop, once, with the environment or the failure text. A failure
// before the engine accepts the request is returned at once instead.
platform::Result<> start_environment(std::string_view identifier, EnvironmentReady ready);

}  // namespace pelikent::windows
