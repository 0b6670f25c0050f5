// The real engine: WebView2Loader.dll from the program's own folder (it is
// shipped beside pelikent.exe; its static library does not link with
// mingw). The loader finds the installed runtime itself.
#include <string>

#include "engine_entry.hpp"
#include "text.hpp"

namespace pelikent::windows {
namespace {

std::wstring program_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

}  // namespace

platform::Result<CreateEnvironmentEntry> engine_entry() {
  static const platform::Result<CreateEnvironmentEntry> entry = []() -> platform::Result<CreateEnvironmentEntry> {
    const std::wstring path = program_folder() + L"WebView2Loader.dll";
    HMODULE loader = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (loader == nullptr)
      return platform::failure("WebView2Loader.dll could not be loaded from " + utf8(path) + " (error " +
                               std::to_string(GetLastError()) + ")");
    auto* create = reinterpret_cast<CreateEnvironmentEntry>(
        reinterpret_cast<void*>(GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
    if (create == nullptr)
      return platform::failure("WebView2Loader.dll has no CreateCoreWebView2EnvironmentWithOptions");
    return create;
  }();
  return entry;
}

}  // namespace pelikent::windows
