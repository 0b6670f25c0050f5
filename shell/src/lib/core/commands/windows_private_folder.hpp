// The Windows side of the private folder: an access list of its own instead
// of a mode. Where the folder lies (a shared temporary folder, say) must
// not matter: someone else may have made it first.
#pragma once

#ifdef _WIN32

#include <filesystem>
#include <string>

#include "platform/platform.hpp"

namespace pelikent::commands::windows_files {

// Makes `folder` (its parent exists) owned by the current user with a
// protected access list that grants the user alone, inherited by what is
// made in it. A folder already there must be a folder of its own (no link
// or junction), owned by the user, and its access list may grant nobody
// else; otherwise it fails with a reason, and the folder is left alone.
platform::Result<> make_user_only_folder(const std::filesystem::path& folder);

}  // namespace pelikent::commands::windows_files

#endif
