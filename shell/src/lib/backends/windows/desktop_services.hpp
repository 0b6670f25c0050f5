// The Win32 desktop services the application hands the seam's requests to:
// notifications, the default handler, showing a file in its folder, the
// folders, the tray. UI thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/platform.hpp"
#include "seam_names.hpp"

namespace pelikent::windows {

platform::Result<> show_notification(std::string_view title, std::string_view body);
platform::Result<> open_with_default(std::string_view address_or_path);
platform::Result<> show_in_folder(const std::filesystem::path& file);
std::optional<std::filesystem::path> downloads_folder();
std::filesystem::path temp_folder();
platform::Result<> create_tray(platform::App& app, TrayDefinition definition);

}  // namespace pelikent::windows
