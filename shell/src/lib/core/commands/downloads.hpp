// Saving downloads into the user's Downloads folder under a free name, for
// the save_download command and for downloads the web view starts itself.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/commands/staged_file.hpp"
#include "platform/platform.hpp"

namespace pelikent::commands {

// The fallback name of a download without a usable name.
inline constexpr std::string_view download_fallback_name = "indirilen-dosya";

// The save_download command: decodes `data_base64` in place (the text is
// used up), writes it under a free name in the Downloads folder, tells the
// user and shows the file. Returns the saved file's name ("belge (2).pdf").
platform::Result<std::string> save_download(platform::App& app, std::string_view name, std::span<char> data_base64);

// The decoding failure's prefix: "dosya çözülemedi: ".
std::string_view download_undecodable_prefix();

// The Downloads folder, or the temporary folder when there is none. Looked
// up anew every time and never created.
std::filesystem::path download_folder(platform::App& app);

// Whether anything (file, folder, …) answers a query at the path, following
// links. A failed query counts as free.
bool download_path_taken(const std::filesystem::path& path);
using PathTakenTest = std::function<bool(const std::filesystem::path&)>;

// Writes `bytes` under the first free name for `target` (already cleaned)
// in `folder`: whole, under a temporary name, flushed, then moved to the
// free name without replacing anything. A file that appears after `taken`
// said free is never overwritten, the search moves on to the next number.
// Only the last-resort name replaces an existing file, in one step. On any
// failure nothing is left behind. Returns the path written, or the
// file-system error's text.
platform::Result<std::filesystem::path> write_download_under_free_name(
    const std::filesystem::path& folder, std::string_view target, std::string_view bytes,
    const PathTakenTest& taken = download_path_taken);

// The placing half of write_download_under_free_name, for a file staged
// (written and committed) in `folder` already.
platform::Result<std::filesystem::path> place_download_under_free_name(
    StagedFile& staged, const std::filesystem::path& folder, std::string_view target,
    const PathTakenTest& taken = download_path_taken);

// The path the failure texts name for `target` in `folder`: the name itself.
std::filesystem::path first_download_candidate(const std::filesystem::path& folder, std::string_view target);

// The first free path for `name` (cleaned), made at once as an empty file
// exclusively, so that a second download of that name decided before the
// first has finished gets the next number. `reserved` tells whether the
// file was made (not for the last-resort name, which replaces a file, nor
// when the folder cannot take it).
std::filesystem::path reserve_download_path(platform::App& app, std::string_view name, bool& reserved);

// Tells the user how a download ended and, after a success, shows the file
// selected in its folder. Failures of either are ignored.
void notify_download_result(platform::App& app, const std::optional<std::filesystem::path>& path, bool success);

// A file name from a download's address: the last segment of its path, as
// encoded, when it contains a "."; otherwise "indirilen-dosya".
std::string download_name_from_url(std::string_view url);

// The main window's download hook, for downloads the web view starts itself.
void handle_download_event(platform::App& app, platform::DownloadEvent& event);

}  // namespace pelikent::commands
