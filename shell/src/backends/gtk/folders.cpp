// The user's Downloads folder and the temporary folder.
#include <string>

#include <glib.h>

#include "desktop_services.hpp"

namespace pelikent::gtk {
namespace {

// "/home/ayse/" and "/home/ayse" name the same folder.
std::filesystem::path without_trailing_separator(const std::filesystem::path& path) {
  std::filesystem::path normal = path.lexically_normal();
  if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) normal = normal.parent_path();
  return normal;
}

}  // namespace

std::optional<std::filesystem::path> downloads_folder() {
  // The folder is looked up for every file, so a change to user-dirs.dirs
  // while the program runs is seen by the next download.
  g_reload_user_special_dirs_cache();
  const gchar* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (folder == nullptr || *folder == '\0') return std::nullopt;
  // This GLib gives none for a missing entry; an entry pointing at the home
  // folder is how xdg-user-dirs marks a folder the user has switched off,
  // and that is no Downloads folder either.
  const std::filesystem::path path(folder);
  if (without_trailing_separator(path) == without_trailing_separator(g_get_home_dir())) return std::nullopt;
  return path;
}

std::filesystem::path temp_folder() { return std::filesystem::path(g_get_tmp_dir()); }

std::filesystem::path documents_folder() {
  // GLib itself falls back to the cache folder without a runtime folder.
  return std::filesystem::path(g_get_user_runtime_dir()) / "pelikent-belgeler";
}

}  // namespace pelikent::gtk
