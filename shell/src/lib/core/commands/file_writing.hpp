// Writing a file in one piece, the way pages hand files over.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace pelikent::commands {

// Creates the file, or empties an existing file of that name, and writes
// all bytes. Fails with the file-system error's text.
platform::Result<> write_whole_file(const std::filesystem::path& path, std::string_view bytes);

struct NewFileError {
  bool already_exists = false;  // the name was taken when the file was created
  std::string text;
};

// Creates a file that must not exist yet (exclusive create) and writes all
// bytes. An existing file of that name is never opened, let alone emptied.
std::expected<void, NewFileError> write_new_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace pelikent::commands
