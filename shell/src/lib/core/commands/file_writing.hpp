// Writing a file in one piece, the way pages hand files over.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/commands/staged_file.hpp"
#include "platform/platform.hpp"

namespace pelikent::commands {

// Writes all bytes under a temporary name beside `path`, then gives the file
// that name in one step, replacing what had it (a link is replaced, never
// followed). A failed write leaves `path` as it was and no temporary file.
// Fails with the file-system error's text.
platform::Result<> write_whole_file(const std::filesystem::path& path, std::string_view bytes,
                                    FileAccess access = FileAccess::usual);

struct NewFileError {
  bool already_exists = false;  // the name was taken when the file was created
  std::string text;
};

// Creates a file that must not exist yet (exclusive create, never through a
// link) and writes all bytes. An existing file of that name is never
// opened, let alone emptied.
std::expected<void, NewFileError> write_new_file(const std::filesystem::path& path, std::string_view bytes,
                                                 FileAccess access = FileAccess::usual);

}  // namespace pelikent::commands
