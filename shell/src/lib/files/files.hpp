// The file primitives the core writes with. One implementation per platform
// (posix/, windows/), chosen by the build; nothing above this header knows
// which. Descriptors are the C runtime's on both, and failures of the
// descriptor functions are errno values, as the core's texts report them.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace pelikent::files {

// Who may read a file the shell writes: the user's own documents the
// umask allows others to read; documents handed to viewers only the user.
// (On Windows the folder's access list decides: files have no mode bits.)
enum class FileAccess { usual, owner_only };

// Creates `path` for writing, exclusively: fails on any existing entry of
// that name (a file, a folder, a link, dangling or not), the test and the
// creation being one step of the file system, and never opens through a
// link. Returns a descriptor, or -1 with errno set (EEXIST or ELOOP when
// the name is taken).
int create_new(const std::filesystem::path& path, FileAccess access);
// Writes some of `size` bytes: how many, or -1 with errno set.
long long write_some(int fd, const char* data, std::size_t size);
// 0, or -1 with errno set.
int flush_to_disk(int fd);
int close_file(int fd);
void remove_file(const std::filesystem::path& path);

enum class MoveOutcome { moved, name_taken };
// Gives `from` the name `to` (same folder) unless something has that name:
// then nothing changes and the outcome says so. Fails with the system's text.
std::expected<MoveOutcome, std::string> move_without_replacing(const std::filesystem::path& from,
                                                               const std::filesystem::path& to);
// Gives `from` the name `to`, replacing what had it in one step (a link of
// that name is replaced itself, never followed). Fails with the system's text.
std::expected<void, std::string> move_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Makes `folder` (its parent exists) a folder only the current user can
// enter: made if missing, and one already there must be a real folder (no
// link or junction) of this user's, whose access is taken away from others
// (POSIX) or whose access list grants nobody else (Windows). Fails with the
// reason; a folder that is someone else's is left alone.
std::expected<void, std::string> make_private_folder(const std::filesystem::path& folder);

// This process's id (names no other running copy makes).
unsigned long process_id();

// The text of an errno value.
std::string error_text(int error);

// The system's own text for one of its error codes (a Win32 error or an
// HRESULT on Windows, an errno value elsewhere), in the user's language,
// without the line break at its end; empty when the system
// has none.
std::string system_message(unsigned long code);

}  // namespace pelikent::files
