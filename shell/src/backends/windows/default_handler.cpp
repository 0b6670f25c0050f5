#include "backends/windows/default_handler.hpp"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include "backends/windows/com_scope.hpp"
#include "backends/windows/wide_text.hpp"
#include "backends/windows/user_texts.hpp"

namespace pelikent::windows {
namespace {

// RFC 3986 scheme: a letter, then letters, digits, "+", "-", "."; a single
// letter before ":" is a drive.
bool has_scheme(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon < 2) return false;
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(text[0])) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = text[i];
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace

platform::Result<> open_with_default(std::string_view address_or_path) {
  std::wstring target = wide_from_utf8(address_or_path);
  if (!has_scheme(address_or_path)) target = std::filesystem::path(target).make_preferred().wstring();
  ComScope com;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // Done before returning (the caller's thread may end), and no message box
  // of the shell's own: the caller reports.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = nullptr;  // the default verb, "open" for nearly everything
  info.lpFile = target.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) {
    const DWORD error = GetLastError();
    return platform::failure(std::string(user_texts::not_opened) + std::string(address_or_path) + ": " +
                             system_error_text(error));
  }
  return {};
}

platform::Result<> show_in_folder(const std::filesystem::path& file) {
  ComScope com;
  const std::wstring path = std::filesystem::path(file).make_preferred().wstring();
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
    return platform::failure(std::string(user_texts::not_shown_in_folder_no_file) + utf8_from_wide(path));
  PIDLIST_ABSOLUTE item = ILCreateFromPathW(path.c_str());
  if (item == nullptr) return platform::failure(std::string(user_texts::not_shown_in_folder) + utf8_from_wide(path));
  // No child items: the item itself is selected in its parent folder.
  const HRESULT result = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
  ILFree(item);
  if (FAILED(result))
    return platform::failure(std::string(user_texts::not_shown_in_folder) +
                             system_error_text(static_cast<unsigned long>(result)));
  return {};
}

}  // namespace pelikent::windows
