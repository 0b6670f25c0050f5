// The system's default handler: an address or a file opened with the user's
// default application, and a file shown selected in its Explorer folder.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/platform.hpp"

namespace pelikent::windows {

// ShellExecuteExW with the default verb. An address has a scheme of two or
// more letters ("https:", "mailto:"); anything else ("C:\…") is a file path.
// Fails with the system's text when nothing is registered for it or the
// file is missing; never shows a dialog of the system's own.
platform::Result<> open_with_default(std::string_view address_or_path);

// SHOpenFolderAndSelectItems: opens the file's folder in Explorer with the
// file selected. Fails when the file cannot be found.
platform::Result<> show_in_folder(const std::filesystem::path& file);

}  // namespace pelikent::windows
