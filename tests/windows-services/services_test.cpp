// The Win32 desktop services under Wine: folders, the default handler
// (handlers this test registers in the prefix record what they get), reveal
// in Explorer, and the single instance across processes.
#include <windows.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "backends/windows/default_handler.hpp"
#include "backends/windows/folders.hpp"
#include "backends/windows/wide_text.hpp"
#include "test_support.hpp"

namespace pelikent::windows {
namespace {

using testing::Process;
using testing::quoted;
using testing::utf8_of;
using testing::wait_for_file;
using testing::windows_path;
using testing::WindowsScratch;

std::string unique_suffix() { return std::to_string(std::random_device()()); }

// --- folders -----------------------------------------------------------------------

class TemporaryFolder : public ::testing::Test {
 protected:
  void SetUp() override { saved_length_ = GetEnvironmentVariableW(L"TMP", saved_, MAX_PATH); }
  void TearDown() override { SetEnvironmentVariableW(L"TMP", saved_length_ ? saved_ : nullptr); }
  wchar_t saved_[MAX_PATH] = {};
  DWORD saved_length_ = 0;
};

TEST_F(TemporaryFolder, IsTmpWithoutTheSeparatorAtItsEnd) {
  WindowsScratch scratch;
  const std::filesystem::path geçici = scratch / "Geçici ğüşiöç İ";
  std::filesystem::create_directory(geçici);
  for (const std::wstring& tmp : {geçici.wstring() + L"\\", geçici.wstring()}) {
    ASSERT_TRUE(SetEnvironmentVariableW(L"TMP", tmp.c_str()));
    EXPECT_EQ(temp_folder(), geçici) << utf8_from_wide(tmp);
  }
}

class DownloadsFolder : public ::testing::Test {
 protected:
  static constexpr const wchar_t* shell_folders =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  static constexpr const wchar_t* downloads_value = L"{374DE290-123F-4565-9164-39C4925E467B}";
  void SetUp() override {
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, shell_folders, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr),
              ERROR_SUCCESS);
    DWORD size = sizeof saved_;
    had_value_ = RegQueryValueExW(key_, downloads_value, nullptr, &saved_type_, reinterpret_cast<BYTE*>(saved_),
                                  &size) == ERROR_SUCCESS;
    saved_size_ = size;
  }
  void TearDown() override {
    if (had_value_)
      RegSetValueExW(key_, downloads_value, 0, saved_type_, reinterpret_cast<const BYTE*>(saved_), saved_size_);
    else
      RegDeleteValueW(key_, downloads_value);
    RegCloseKey(key_);
  }
  void point_downloads_at(const std::filesystem::path& folder) {
    const std::wstring path = folder.wstring();
    ASSERT_EQ(RegSetValueExW(key_, downloads_value, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                             static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  HKEY key_ = nullptr;
  bool had_value_ = false;
  DWORD saved_type_ = 0, saved_size_ = 0;
  wchar_t saved_[1024] = {};
};

TEST_F(DownloadsFolder, IsTheKnownFolderWhereverTheUserHasPutIt) {
  WindowsScratch scratch;
  const std::filesystem::path indirilenler = scratch / "İndirilenler";
  std::filesystem::create_directory(indirilenler);
  point_downloads_at(indirilenler);
  EXPECT_EQ(downloads_folder(), std::optional(indirilenler));
  // A second folder, seen at the next call without a restart.
  const std::filesystem::path diğer = scratch / "Diğer İndirilenler";
  std::filesystem::create_directory(diğer);
  point_downloads_at(diğer);
  EXPECT_EQ(downloads_folder(), std::optional(diğer));
}

TEST_F(DownloadsFolder, AMissingFolderIsNone) {
  WindowsScratch scratch;
  point_downloads_at(scratch / "İndirilenler");  // never made
  EXPECT_EQ(downloads_folder(), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(scratch / "İndirilenler"));  // and not made by asking
}

// --- the default handler -------------------------------------------------------------

// A scheme and a file type of the test's own, both handled by record_call.exe.
class DefaultHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    scheme_ = L"pelikent-deneme" + testing::utf8_path(unique_suffix()).wstring();
    extension_ = L".pelikentdeneme";
    prog_id_ = L"Pelikent.Deneme" + testing::utf8_path(unique_suffix()).wstring();
  }
  void TearDown() override {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, scheme_.c_str());
    RegDeleteTreeW(HKEY_CLASSES_ROOT, prog_id_.c_str());
    RegDeleteTreeW(HKEY_CLASSES_ROOT, extension_.c_str());
  }
  static void set_value(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
  }
  // Each open records into a file of its own.
  void register_handlers(const std::filesystem::path& record) {
    const std::wstring command =
        quoted(windows_path(PELIKENT_RECORD_CALL)) + L" " + quoted(record.wstring()) + L" \"%1\"";
    set_value(scheme_, nullptr, L"URL:Pelikent deneme");
    set_value(scheme_, L"URL Protocol", L"");
    set_value(scheme_ + L"\\shell\\open\\command", nullptr, command);
    set_value(extension_, nullptr, prog_id_);
    set_value(prog_id_ + L"\\shell\\open\\command", nullptr, command);
  }
  std::string scheme() const { return utf8_from_wide(scheme_); }
  std::wstring scheme_, extension_, prog_id_;
  WindowsScratch scratch_;
};

TEST_F(DefaultHandler, HandsAnAddressToTheHandlerOfItsScheme) {
  for (const std::string rest : {":merhaba", "://yol/a?b=1&c=%C3%A7", ":ğüşiöç İ"}) {
    const auto record = scratch_ / ("adres-" + unique_suffix());
    register_handlers(record);
    const std::string address = scheme() + rest;
    ASSERT_TRUE(open_with_default(address)) << address;
    EXPECT_EQ(wait_for_file(record), address + "\n");
  }
}

TEST_F(DefaultHandler, HandsAFileToTheHandlerOfItsTypeByItsFullName) {
  const auto folder = scratch_ / "İndirilenler";
  std::filesystem::create_directory(folder);
  const auto file = folder / testing::utf8_path("fatura ğüşiöç.pelikentdeneme");
  std::ofstream(file) << "x";
  const auto record = scratch_ / "dosya";
  register_handlers(record);
  auto opened = open_with_default(utf8_of(file));
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(wait_for_file(record), utf8_of(file) + "\n");
}

TEST_F(DefaultHandler, FailsWithoutAHandlerOrAFileAndOpensNothing) {
  const auto record = scratch_ / "hiç";
  register_handlers(record);
  const std::string cases[] = {
      "pelikent-yok" + unique_suffix() + ":merhaba",   // no such scheme
      utf8_of(scratch_ / "yok ğüş.pelikentdeneme"),    // a missing file of the type
      utf8_of(scratch_ / "belge.pelikentbilinmeyen"),  // a file of no known type
  };
  std::ofstream(scratch_ / "belge.pelikentbilinmeyen") << "x";
  for (const auto& target : cases) {
    auto opened = open_with_default(target);
    ASSERT_FALSE(opened) << target;
    EXPECT_NE(opened.error().find("açılamadı: "), std::string::npos) << opened.error();
  }
  EXPECT_FALSE(wait_for_file(record, std::chrono::seconds(2)));
}

// --- reveal in Explorer ----------------------------------------------------------------

TEST(ShowInFolder, TakesAFileWithATurkishNameAndRefusesAMissingOne) {
  WindowsScratch scratch("İndirilenler-");
  const auto file = scratch / "fatura ğüşiöç.pdf";
  std::ofstream(file) << "%PDF";
  auto shown = show_in_folder(file);
  EXPECT_TRUE(shown) << shown.error();
  auto missing = show_in_folder(scratch / "yok.pdf");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("yok.pdf"), std::string::npos) << missing.error();
}

// --- single instance ---------------------------------------------------------------------

class SingleInstance : public ::testing::Test {
 protected:
  std::wstring probe(const std::string& identifier, const std::filesystem::path& record) const {
    return quoted(windows_path(PELIKENT_INSTANCE_PROBE)) + L" " + quoted(wide_from_utf8(identifier)) + L" " +
           quoted(record.wstring());
  }
  WindowsScratch scratch_;
};

TEST_F(SingleInstance, ALaterLaunchReportsToTheFirstAndEnds) {
  const std::string identifier = "com.pelikent.deneme." + unique_suffix();
  Process first(probe(identifier, scratch_ / "ilk"));
  ASSERT_TRUE(first.started());
  ASSERT_EQ(wait_for_file(scratch_ / "ilk"), "first");
  Process second(probe(identifier, scratch_ / "ikinci"));
  EXPECT_EQ(second.wait(), std::optional<DWORD>(0));
  EXPECT_EQ(testing::read_file(scratch_ / "ikinci"), "second");
  EXPECT_EQ(first.wait(), std::optional<DWORD>(0));
  EXPECT_EQ(testing::read_file(scratch_ / "ilk"), "first\nreported");
}

TEST_F(SingleInstance, AnotherIdentifierIsAnotherProgram) {
  const std::string one = "com.pelikent.bir." + unique_suffix();
  const std::string other = "com.pelikent.iki." + unique_suffix();
  Process first_one(probe(one, scratch_ / "bir"));
  ASSERT_EQ(wait_for_file(scratch_ / "bir"), "first");
  Process first_other(probe(other, scratch_ / "iki"));
  ASSERT_EQ(wait_for_file(scratch_ / "iki"), "first");
  // Each first one ends only on its own identifier's report.
  Process second_other(probe(other, scratch_ / "iki-2"));
  EXPECT_EQ(second_other.wait(), std::optional<DWORD>(0));
  EXPECT_EQ(first_other.wait(), std::optional<DWORD>(0));
  EXPECT_EQ(testing::read_file(scratch_ / "iki"), "first\nreported");
  EXPECT_EQ(testing::read_file(scratch_ / "bir"), "first");
  Process second_one(probe(one, scratch_ / "bir-2"));
  EXPECT_EQ(second_one.wait(), std::optional<DWORD>(0));
  EXPECT_EQ(first_one.wait(), std::optional<DWORD>(0));
  EXPECT_EQ(testing::read_file(scratch_ / "bir"), "first\nreported");
}

TEST_F(SingleInstance, TheNameIsFreeAgainOnceTheFirstHasEnded) {
  const std::string identifier = "com.pelikent.yeniden." + unique_suffix();
  {
    Process first(probe(identifier, scratch_ / "ilk"));
    ASSERT_EQ(wait_for_file(scratch_ / "ilk"), "first");
    Process second(probe(identifier, scratch_ / "ikinci"));
    EXPECT_EQ(second.wait(), std::optional<DWORD>(0));
    EXPECT_EQ(first.wait(), std::optional<DWORD>(0));
  }
  Process again(probe(identifier, scratch_ / "yeniden"));
  EXPECT_EQ(wait_for_file(scratch_ / "yeniden"), "first");
  Process ender(probe(identifier, scratch_ / "son"));
  EXPECT_EQ(ender.wait(), std::optional<DWORD>(0));
  EXPECT_EQ(again.wait(), std::optional<DWORD>(0));
}

}  // namespace
}  // namespace pelikent::windows
