#include "files/windows/private_folder.hpp"

#include <windows.h>
#include <aclapi.h>

#include <memory>
#include <vector>

#include "files/user_texts.hpp"

namespace pelikent::files::windows {
namespace {

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

struct LocalFreer {
  void operator()(void* memory) const { LocalFree(memory); }
};

Result<> system_failure(DWORD error) { return std::unexpected(error_text(error)); }

// The token's user: the SID every check compares with.
Result<std::vector<unsigned char>> current_user_sid() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return std::unexpected(error_text(GetLastError()));
  const Handle token(raw);
  DWORD size = 0;
  GetTokenInformation(raw, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || !GetTokenInformation(raw, TokenUser, buffer.data(), size, &size))
    return std::unexpected(error_text(GetLastError()));
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  const auto* start = static_cast<const unsigned char*>(sid);
  return std::vector<unsigned char>(start, start + GetLengthSid(sid));
}

// Whether an entry of the list lets anyone but `user` in (now, or, inherited,
// into what is made in the folder). Entries that deny take nothing away
// from this; entries of a kind not known here count as letting in.
bool lets_others_in(const ACE_HEADER* entry, PSID user) {
  const auto is_other = [user](const ACCESS_ALLOWED_ACE* allowed) {
    const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    // The system itself reads every file whatever a list says; Wine lists
    // it in every folder's.
    return !EqualSid(sid, user) && !IsWellKnownSid(sid, WinLocalSystemSid);
  };
  switch (entry->AceType) {
    case ACCESS_DENIED_ACE_TYPE:
    case ACCESS_DENIED_CALLBACK_ACE_TYPE: return false;
    case ACCESS_ALLOWED_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
      return is_other(reinterpret_cast<const ACCESS_ALLOWED_ACE*>(entry));
    }
    default: return true;
  }
}

// What is wrong with the folder that is there, or nothing.
Result<> check_existing(const std::filesystem::path& folder, PSID user) {
  // Not through a link or junction: what is checked is the entry itself.
  const Handle handle(CreateFileW(folder.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (handle.get() == INVALID_HANDLE_VALUE) return system_failure(GetLastError());
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle.get(), &information)) return system_failure(GetLastError());
  if (!(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return std::unexpected(std::string(user_texts::folder_not_its_own));

  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD read =
      GetSecurityInfo(handle.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                      nullptr, nullptr, nullptr, &descriptor);
  if (read != ERROR_SUCCESS) return system_failure(read);
  const std::unique_ptr<void, LocalFreer> held(descriptor);
  if (auto reason = why_not_users_alone(descriptor, user)) return std::unexpected(*reason);
  return {};
}

}  // namespace

Result<std::vector<unsigned char>> user_only_acl(void* user) {
  const DWORD size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(user);
  std::vector<unsigned char> acl((size + 3) & ~3u);
  auto* list = reinterpret_cast<PACL>(acl.data());
  if (!InitializeAcl(list, static_cast<DWORD>(acl.size()), ACL_REVISION) ||
      !AddAccessAllowedAceEx(list, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS, user))
    return std::unexpected(error_text(GetLastError()));
  return acl;
}

std::optional<std::string> why_not_users_alone(void* descriptor, void* user) {
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || owner == nullptr || !EqualSid(owner, user))
    return std::string(user_texts::folder_of_another_user);
  BOOL present = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)) return error_text(GetLastError());
  // No list at all lets everyone in.
  if (!present || dacl == nullptr) return std::string(user_texts::folder_open_to_others);
  for (DWORD index = 0; index < dacl->AceCount; ++index) {
    void* entry = nullptr;
    if (!GetAce(dacl, index, &entry)) return error_text(GetLastError());
    if (lets_others_in(static_cast<const ACE_HEADER*>(entry), user))
      return std::string(user_texts::folder_open_to_others);
  }
  return std::nullopt;
}

Result<> make_user_only_folder(const std::filesystem::path& folder) {
  auto sid = current_user_sid();
  if (!sid) return std::unexpected(sid.error());
  const PSID user = sid->data();
  auto acl = user_only_acl(user);
  if (!acl) return std::unexpected(acl.error());

  SECURITY_DESCRIPTOR descriptor{};
  if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorOwner(&descriptor, user, FALSE) ||
      !SetSecurityDescriptorDacl(&descriptor, TRUE, reinterpret_cast<PACL>(acl->data()), FALSE) ||
      // Protected: nothing of the parent's list is inherited.
      !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
    return system_failure(GetLastError());
  SECURITY_ATTRIBUTES attributes{
      .nLength = sizeof(SECURITY_ATTRIBUTES), .lpSecurityDescriptor = &descriptor, .bInheritHandle = FALSE};
  if (!CreateDirectoryW(folder.c_str(), &attributes) && GetLastError() != ERROR_ALREADY_EXISTS)
    return system_failure(GetLastError());
  // Made now or before: the same checks either way.
  return check_existing(folder, user);
}

}  // namespace pelikent::files::windows
