#include "webview_environment.hpp"

#include <cstdio>
#include <memory>
#include <utility>

#include <shlobj.h>

#include "com_callback.hpp"
#include "engine_entry.hpp"
#include "environment_options.hpp"
#include "text.hpp"
#include "backends/windows/user_texts.hpp"

namespace pelikent::windows {
namespace {

std::string hex(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

bool means_no_runtime(HRESULT result) {
  return result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || result == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) ||
         result == HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED);
}

// The SDK's own "the runtime this program was built against".
constexpr const wchar_t* built_against_runtime = L"156.0.4314.35";

}  // namespace

std::string environment_failure_text(HRESULT result) {
  if (means_no_runtime(result))
    return std::string(user_texts::runtime_missing) + std::string(runtime_download_address) +
           std::string(user_texts::runtime_missing_rest) + " (" + hex(result) + ")";
  return std::string(user_texts::environment_not_made) + " (" + hex(result) + ")";
}

platform::Result<std::filesystem::path> user_data_folder(std::string_view identifier) {
  PWSTR local = nullptr;
  const HRESULT found = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local);
  if (FAILED(found) || local == nullptr) {
    CoTaskMemFree(local);
    return platform::failure(std::string(user_texts::local_app_data_unknown) + " (" + hex(found) + ")");
  }
  std::filesystem::path folder(local);
  CoTaskMemFree(local);
  return folder / wide(identifier);
}

platform::Result<> start_environment(std::string_view identifier, EnvironmentReady ready) {
  platform::Result<CreateEnvironmentEntry> entry = engine_entry();
  if (!entry) return platform::failure(entry.error());
  platform::Result<std::filesystem::path> data = user_data_folder(identifier);
  if (!data) return platform::failure(data.error());

  EnvironmentOptionValues values;
  values.target_compatible_browser_version = built_against_runtime;
  // The engine's own texts (its context menu, error pages and dialogs) in
  // the shell's language, whatever the system's.
  values.language = L"tr";
  auto options = make_environment_options(std::move(values));
  // The loader may report a refused start both ways; the caller hears once.
  auto settled = std::make_shared<bool>(false);
  auto handler =
      PELIKENT_CALLBACK(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                        [ready = std::move(ready), settled](HRESULT result, ICoreWebView2Environment* environment) {
                          if (std::exchange(*settled, true)) return S_OK;
                          if (FAILED(result) || environment == nullptr)
                            ready(platform::failure(environment_failure_text(FAILED(result) ? result : E_POINTER)));
                          else
                            ready(ComPtr<ICoreWebView2Environment>(environment));
                          return S_OK;
                        });
  const HRESULT started = (*entry)(nullptr, data->c_str(), options.get(), handler.get());
  if (FAILED(started) && !std::exchange(*settled, true)) return platform::failure(environment_failure_text(started));
  return {};
}

}  // namespace pelikent::windows
