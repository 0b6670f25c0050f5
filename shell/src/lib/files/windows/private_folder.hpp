// The Windows side of the private folder: an access list of its own instead
// of a mode. Where the folder lies (a shared temporary folder, say) must
// not matter: someone else may have made it first.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelikent::files::windows {

template <class T = void>
using Result = std::expected<T, std::string>;

// Makes `folder` (its parent exists) owned by the current user with a
// protected access list that grants the user alone, inherited by what is
// made in it. A folder already there must be a folder of its own (no link
// or junction), owned by the user, and its access list may grant nobody
// else; otherwise it fails with a reason, and the folder is left alone.
Result<> make_user_only_folder(const std::filesystem::path& folder);

// The access list the folder is made with: one entry, full control for
// `user` (a SID), inherited by the files and folders made in it.
Result<std::vector<unsigned char>> user_only_acl(void* user);

// What keeps a folder of this security descriptor from being `user`'s alone:
// another owner, no list at all, or an entry that lets someone else in (now
// or, inherited, into what is made in it; the system's own account aside,
// which reads every file anyway). Nothing when it is the user's alone.
std::optional<std::string> why_not_users_alone(void* descriptor, void* user);

// The system's text for a Windows error code, without the line break and
// full stop at its end.
std::string error_text(unsigned long error);

}  // namespace pelikent::files::windows
