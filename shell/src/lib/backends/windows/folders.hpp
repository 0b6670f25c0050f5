// The user's Downloads folder and the temporary folder, as Windows names them.
#pragma once

#include <filesystem>
#include <optional>

namespace pelikent::windows {

// The known folder FOLDERID_Downloads (where the user has moved it, under
// whatever name it has), looked up at every call; none when the system has
// no such folder or it does not exist.
std::optional<std::filesystem::path> downloads_folder();

// GetTempPathW: TMP, TEMP, USERPROFILE or the Windows folder, in that order.
std::filesystem::path temp_folder();

}  // namespace pelikent::windows
