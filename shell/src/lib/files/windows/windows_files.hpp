// The Windows side of the file primitives, through kernel32 itself: msvcrt's
// own narrow functions would pass names through the system's code page, and
// its error texts are the code page's too.
#pragma once

#ifdef _WIN32

#include <filesystem>
#include <string>

namespace pelikent::commands::windows_files {

// CreateFileW with CREATE_NEW: fails on any existing entry of that name (a
// file, a folder, a link), the test and the creation being one step of the
// file system. Nobody else may open the file while the shell writes it.
// Returns a C runtime descriptor, or -1 with errno set (EEXIST when the name
// is taken).
int create_new(const std::filesystem::path& path);

// The system's text for a Windows error code, in the user's language, as
// UTF-8, without the line break and full stop at its end.
std::string error_text(unsigned long error);

}  // namespace pelikent::commands::windows_files

#endif
