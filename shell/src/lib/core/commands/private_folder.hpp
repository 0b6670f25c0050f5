// A folder only the current user can enter, for files no one else may read
// (the documents handed to a viewer).
#pragma once

#include <chrono>
#include <filesystem>

#include "platform/platform.hpp"

namespace pelikent::commands {

// Makes `folder` if it is missing (mode 0700, its missing parents too) and
// makes sure of it: a real folder, not a link, owned by this user; access
// of others is taken away. Fails when it is anything else. On Windows the
// folder gets an access list that grants the user alone, and one already
// there is refused unless it is the user's and grants nobody else.
platform::Result<> make_private_folder(const std::filesystem::path& folder);

// Removes the files (and links) directly in `folder` last written before
// `cutoff`; folders are left. A missing folder is nothing to do.
void remove_files_older_than(const std::filesystem::path& folder, std::filesystem::file_time_type cutoff);

}  // namespace pelikent::commands
