#include "core/commands/private_folder.hpp"

#include <system_error>

#include "codecs/utf8_paths.hpp"
#include "core/user_texts.hpp"
#include "files/files.hpp"

namespace pelikent::commands {
namespace {

platform::Result<> unusable(const std::string& reason, const std::filesystem::path& folder) {
  return platform::failure(std::string(user_texts::documents_folder_unusable) + reason + " (" +
                           codecs::utf8_from_path(folder) + ")");
}

}  // namespace

platform::Result<> make_private_folder(const std::filesystem::path& folder) {
  std::error_code error;
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), error);
  if (error) return unusable(error.message(), folder);
  if (auto made = files::make_private_folder(folder); !made) return unusable(made.error(), folder);
  return {};
}

void remove_files_older_than(const std::filesystem::path& folder, std::filesystem::file_time_type cutoff) {
  std::error_code error;
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, error))) return;
  for (auto entry = std::filesystem::directory_iterator(folder, error);
       !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    std::error_code ignored;
    const auto status = entry->symlink_status(ignored);
    // A link is never followed: it goes whatever it points at.
    const bool old = std::filesystem::is_symlink(status) ||
                     (std::filesystem::is_regular_file(status) && entry->last_write_time(ignored) < cutoff);
    if (old) std::filesystem::remove(entry->path(), ignored);
  }
}

}  // namespace pelikent::commands
