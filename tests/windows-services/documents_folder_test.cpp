// The documents folder under Wine: in the user's local application data,
// made with an access list that grants the user alone, and one that someone
// else made first (another owner, or a list that lets others in) refused
// before a document is written into it. Wine keeps a folder's access list
// as its Unix mode (and lists its system account in every list, the owner
// being the Unix one), so another owner is shown on descriptors made in
// memory, and planted lists on real folders.
#include <windows.h>
#include <aclapi.h>
#include <knownfolders.h>
#include <sddl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "backends/fake/fake_app.hpp"
#include "backends/windows/folders.hpp"
#include "core/commands/documents.hpp"
#include "core/commands/private_folder.hpp"
#include "files/windows/private_folder.hpp"
#include "test_support.hpp"

namespace pelikent::windows {
namespace {

using testing::utf8_of;
using testing::WindowsScratch;

std::filesystem::path local_app_data() {
  PWSTR local = nullptr;
  EXPECT_EQ(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local), S_OK);
  std::filesystem::path path(local != nullptr ? local : L"");
  CoTaskMemFree(local);
  return path;
}

std::vector<unsigned char> current_user() {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  EXPECT_TRUE(GetTokenInformation(token, TokenUser, buffer.data(), size, &size));
  CloseHandle(token);
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  const auto* start = static_cast<const unsigned char*>(sid);
  return {start, start + GetLengthSid(sid)};
}

std::vector<unsigned char> well_known(WELL_KNOWN_SID_TYPE type) {
  std::vector<unsigned char> sid(SECURITY_MAX_SID_SIZE);
  DWORD size = static_cast<DWORD>(sid.size());
  EXPECT_TRUE(CreateWellKnownSid(type, nullptr, sid.data(), &size));
  sid.resize(size);
  return sid;
}

std::string sid_text(PSID sid) {
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return "?";
  std::string result;
  for (const wchar_t* c = text; *c; ++c) result += static_cast<char>(*c);
  LocalFree(text);
  return result;
}

// What a folder's or file's security descriptor says, read back.
struct Security {
  std::string owner;
  bool protected_list = false;
  // Each entry: "<type>:<sid>:<flags>".
  std::vector<std::string> entries;
};

std::optional<Security> security_of(const std::filesystem::path& path) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                            &owner, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    return std::nullopt;
  Security security;
  security.owner = owner ? sid_text(owner) : "";
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  security.protected_list = (control & SE_DACL_PROTECTED) != 0;
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    GetAce(dacl, i, &entry);
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    const std::string flags = std::to_string(allowed->Header.AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE));
    security.entries.push_back(std::to_string(allowed->Header.AceType) + ":" +
                               sid_text(const_cast<DWORD*>(&allowed->SidStart)) + ":" + flags);
  }
  LocalFree(descriptor);
  return security;
}

// A folder made first by someone else: `owner` and a list of full-control
// entries for `granted` (none: no list at all, everyone may enter).
void plant_folder(const std::filesystem::path& folder, const std::vector<unsigned char>& owner,
                  const std::optional<std::vector<std::vector<unsigned char>>>& granted) {
  std::vector<unsigned char> acl(1024);
  auto* list = reinterpret_cast<PACL>(acl.data());
  ASSERT_TRUE(InitializeAcl(list, static_cast<DWORD>(acl.size()), ACL_REVISION));
  if (granted) {
    for (const auto& sid : *granted) {
      ASSERT_TRUE(AddAccessAllowedAceEx(list, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS,
                                        const_cast<unsigned char*>(sid.data())));
    }
  }
  SECURITY_DESCRIPTOR descriptor{};
  ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorOwner(&descriptor, const_cast<unsigned char*>(owner.data()), FALSE));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, granted ? list : nullptr, FALSE));
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), &descriptor, FALSE};
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), &attributes)) << GetLastError();
  // Set again on the made folder: Wine keeps only a descriptor set on it.
  ASSERT_EQ(SetNamedSecurityInfoW(const_cast<wchar_t*>(folder.c_str()), SE_FILE_OBJECT,
                                  OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                  const_cast<unsigned char*>(owner.data()), nullptr, granted ? list : nullptr, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  // The planted owner must really be there, or the test would show nothing.
  const auto planted = security_of(folder);
  ASSERT_TRUE(planted.has_value());
  ASSERT_EQ(planted->owner, sid_text(const_cast<unsigned char*>(owner.data())));
}

TEST(DocumentsFolder, IsInTheUsersLocalApplicationDataNotTheTemporaryFolder) {
  const auto folder = documents_folder("com.pelikent.desktop");
  EXPECT_EQ(folder, local_app_data() / L"com.pelikent.desktop" / L"pelikent-belgeler");
  EXPECT_NE(folder.parent_path().parent_path(), temp_folder());
}

TEST(DocumentsFolder, IsMadeOwnedByTheUserAndGrantsNobodyElse) {
  WindowsScratch scratch;
  const auto folder = scratch / "Uygulama verisi" / "pelikent-belgeler";
  const auto made_now = commands::make_private_folder(folder);
  ASSERT_TRUE(made_now) << made_now.error();

  const std::string user = sid_text(current_user().data());
  const auto made = security_of(folder);
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(made->owner, user);
  // The user's entry; besides it only the system's, which Wine lists itself.
  const std::string system = sid_text(well_known(WinLocalSystemSid).data());
  EXPECT_NE(std::ranges::find(made->entries, "0:" + user + ":3"), made->entries.end());
  for (const std::string& entry : made->entries)
    EXPECT_TRUE(entry.starts_with("0:" + user + ":") || entry.starts_with("0:" + system + ":")) << entry;
  // Made again (the next document): the same folder, accepted as it is.
  EXPECT_TRUE(commands::make_private_folder(folder));

  // A document goes into it and to the viewer. (That the document inherits
  // the folder's one entry is Windows' inheritance: Wine gives a file the
  // list of its Unix mode.)
  fake::FakeApp app;
  app.set_documents_folder(folder);
  std::string data = "JVBERi0xLjcK";  // "%PDF-1.7\n"
  ASSERT_TRUE(commands::open_document(app, "Pelikent-belge-1.pdf", data));
  EXPECT_EQ(testing::read_file(folder / L"Pelikent-belge-1.pdf"), std::optional<std::string>("%PDF-1.7\n"));
  EXPECT_EQ(app.arguments_of("open_with_default"), std::vector<std::string>{utf8_of(folder / L"Pelikent-belge-1.pdf")});
}

TEST(DocumentsFolder, IsMadeWithOneEntryForTheUserInheritedByWhatIsMadeInIt) {
  auto user = current_user();
  const auto acl = files::windows::user_only_acl(user.data());
  ASSERT_TRUE(acl) << acl.error();
  const auto* list = reinterpret_cast<const ACL*>(acl->data());
  ASSERT_EQ(list->AceCount, 1);
  void* entry = nullptr;
  ASSERT_TRUE(GetAce(const_cast<ACL*>(list), 0, &entry));
  const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
  EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  EXPECT_EQ(allowed->Header.AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
  EXPECT_EQ(allowed->Mask, static_cast<DWORD>(FILE_ALL_ACCESS));
  EXPECT_TRUE(EqualSid(const_cast<DWORD*>(&allowed->SidStart), user.data()));
}

// A descriptor as GetSecurityInfo gives one: an owner and a list of entries.
struct DescriptorCase {
  const char* name;
  bool owned_by_user;
  // Entries: who, allowed (else denied), inherit-only; none: no list at all.
  std::optional<std::vector<std::tuple<std::optional<WELL_KNOWN_SID_TYPE>, bool, bool>>> entries;
  std::optional<std::string> reason;
};

class DocumentsFolderDescriptor : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(DocumentsFolderDescriptor, IsTheUsersAloneOrSaysWhyNot) {
  const DescriptorCase& c = GetParam();
  auto user = current_user();
  auto other_owner = well_known(WinBuiltinUsersSid);
  std::vector<std::vector<unsigned char>> sids;  // kept alive for the list
  std::vector<unsigned char> acl(2048);
  auto* list = reinterpret_cast<PACL>(acl.data());
  ASSERT_TRUE(InitializeAcl(list, static_cast<DWORD>(acl.size()), ACL_REVISION));
  for (const auto& [who, allowed, inherit_only] :
       c.entries.value_or(std::vector<std::tuple<std::optional<WELL_KNOWN_SID_TYPE>, bool, bool>>{})) {
    sids.push_back(who ? well_known(*who) : user);
    const DWORD flags = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE | (inherit_only ? INHERIT_ONLY_ACE : 0);
    ASSERT_TRUE(allowed ? AddAccessAllowedAceEx(list, ACL_REVISION, flags, FILE_ALL_ACCESS, sids.back().data())
                        : AddAccessDeniedAceEx(list, ACL_REVISION, flags, FILE_ALL_ACCESS, sids.back().data()));
  }
  SECURITY_DESCRIPTOR descriptor{};
  ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorOwner(&descriptor, c.owned_by_user ? user.data() : other_owner.data(), FALSE));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, c.entries ? list : nullptr, FALSE));
  EXPECT_EQ(files::windows::why_not_users_alone(&descriptor, user.data()), c.reason);
}

using Entry = std::tuple<std::optional<WELL_KNOWN_SID_TYPE>, bool, bool>;
const std::optional<WELL_KNOWN_SID_TYPE> the_user = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Descriptors, DocumentsFolderDescriptor,
    ::testing::Values(
        DescriptorCase{"the user alone", true, std::vector{Entry{the_user, true, false}}, std::nullopt},
        DescriptorCase{"the user and the system", true,
                       std::vector{Entry{the_user, true, false}, Entry{WinLocalSystemSid, true, false}}, std::nullopt},
        DescriptorCase{"Everyone denied", true,
                       std::vector{Entry{WinWorldSid, false, false}, Entry{the_user, true, false}}, std::nullopt},
        DescriptorCase{"another owner", false, std::vector{Entry{the_user, true, false}},
                       "başka bir kullanıcının klasörü"},
        DescriptorCase{"Everyone granted", true,
                       std::vector{Entry{the_user, true, false}, Entry{WinWorldSid, true, false}},
                       "başkaları da girebiliyor"},
        DescriptorCase{"the administrators granted", true,
                       std::vector{Entry{the_user, true, false}, Entry{WinBuiltinAdministratorsSid, true, false}},
                       "başkaları da girebiliyor"},
        DescriptorCase{"the users group granted what is made in it", true,
                       std::vector{Entry{the_user, true, false}, Entry{WinBuiltinUsersSid, true, true}},
                       "başkaları da girebiliyor"},
        DescriptorCase{"no list at all", true, std::nullopt, "başkaları da girebiliyor"}),
    [](const ::testing::TestParamInfo<DescriptorCase>& info) {
      std::string name;
      for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

struct PlantedCase {
  const char* name;
  bool owned_by_user;
  // Who else the planted list grants; none: no list at all.
  std::optional<std::vector<WELL_KNOWN_SID_TYPE>> others;
  const char* reason;
};

class PlantedDocumentsFolder : public ::testing::TestWithParam<PlantedCase> {};

TEST_P(PlantedDocumentsFolder, IsRefusedAndNothingIsWrittenOrOpened) {
  const PlantedCase& c = GetParam();
  WindowsScratch scratch;
  const auto folder = scratch / "pelikent-belgeler";
  const auto user = current_user();
  std::optional<std::vector<std::vector<unsigned char>>> granted;
  if (c.others) {
    granted.emplace();
    granted->push_back(user);
    for (const auto type : *c.others) granted->push_back(well_known(type));
  }
  plant_folder(folder, c.owned_by_user ? user : well_known(WinBuiltinUsersSid), granted);
  const auto before = security_of(folder);
  ASSERT_TRUE(before.has_value());

  fake::FakeApp app;
  app.set_documents_folder(folder);
  std::string data = "JVBERi0xLjcK";
  const auto opened = commands::open_document(app, "Pelikent-belge-2.pdf", data);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "belge klasörü kullanılamıyor: " + std::string(c.reason) + " (" + utf8_of(folder) + ")");
  EXPECT_FALSE(std::filesystem::exists(folder / L"Pelikent-belge-2.pdf"));
  EXPECT_TRUE(app.requests_of("open_with_default").empty());
  // Left as it was: the shell does not take over a folder of someone else's.
  const auto after = security_of(folder);
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->owner, before->owner);
  EXPECT_EQ(after->entries, before->entries);
}

INSTANTIATE_TEST_SUITE_P(
    Plantings, PlantedDocumentsFolder,
    ::testing::Values(PlantedCase{"Everyone granted", true, std::vector{WinWorldSid}, "başkaları da girebiliyor"},
                      PlantedCase{"the users group granted", true, std::vector{WinBuiltinUsersSid},
                                  "başkaları da girebiliyor"},
                      PlantedCase{"no list at all", true, std::nullopt, "başkaları da girebiliyor"}),
    [](const ::testing::TestParamInfo<PlantedCase>& info) {
      std::string name;
      for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

}  // namespace
}  // namespace pelikent::windows
