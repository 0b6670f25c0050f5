#include "core/commands/documents.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <fstream>

#include "backends/fake/fake_app.hpp"
#include "codecs/utf8_paths.hpp"
#include "scratch_folder.hpp"

namespace pelikent::commands {
namespace {

using fake::FakeApp;
using testing::encode_base64;
using testing::ScratchFolder;

// open_document uses its text up; each call here gets its own.
platform::Result<> open_text(platform::App& app, std::string_view name, std::string data_base64) {
  return open_document(app, name, data_base64);
}

class Documents : public ::testing::Test {
 protected:
  Documents() {
    app.set_temp_folder(temp.path());
    app.set_downloads_folder(downloads.path());
    app.set_documents_folder(folder);
  }
  std::vector<std::string> opened() const { return app.arguments_of("open_with_default"); }
  std::string read(const std::string& name) const {
    std::ifstream in(folder / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::size_t entries() const {
    std::error_code ignored;
    if (!std::filesystem::exists(folder, ignored)) return 0;
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
  }
#ifndef _WIN32
  static unsigned mode_of(const std::filesystem::path& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
  }
#endif
  ScratchFolder temp;
  ScratchFolder downloads;
  ScratchFolder runtime;  // stands for the user's runtime folder
  std::filesystem::path folder = runtime / "pelikent-belgeler";
  FakeApp app;
};

TEST_F(Documents, WritesIntoAFolderOnlyTheUserCanEnterAndOpensIt) {
  const std::string pdf = "%PDF-1.7\n%âãÏÓ\n";
  ASSERT_TRUE(open_text(app, "Pelikent-belge-1767225600000.pdf", encode_base64(pdf)));
  EXPECT_EQ(read("Pelikent-belge-1767225600000.pdf"), pdf);
  EXPECT_EQ(opened(), std::vector<std::string>{(folder / "Pelikent-belge-1767225600000.pdf").string()});
#ifndef _WIN32  // Windows: the per-user folder decides who may read
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(folder / "Pelikent-belge-1767225600000.pdf"), 0600u);
#endif
  EXPECT_EQ(temp.entry_count(), 0u);
  EXPECT_EQ(downloads.entry_count(), 0u);
  EXPECT_TRUE(app.requests_of("notify").empty());
}

TEST_F(Documents, BlankNamesBecomeBelgePdfAndTheSameNameIsReplaced) {
  ASSERT_TRUE(open_text(app, "  ", encode_base64("ilk")));
  ASSERT_TRUE(open_text(app, "", encode_base64("ikinci")));
  EXPECT_EQ(read("belge.pdf"), "ikinci");
  EXPECT_EQ(entries(), 1u);
  EXPECT_EQ(opened().size(), 2u);
}

TEST_F(Documents, PathCharactersStayInTheFolder) {
  ASSERT_TRUE(open_text(app, "../a/b:c\\d.pdf", "QQ=="));
  EXPECT_EQ(read("..-a-b-c-d.pdf"), "A");
  EXPECT_EQ(entries(), 1u);
}

// The viewer shows the name as stored: a reversed "exe.pdf" is no PDF, and a
// long name opens shortened rather than failing.
TEST_F(Documents, DeceivingAndOverlongNamesAreCleanedBeforeTheTypeIsJudged) {
  const auto refused = open_text(app, "fatura\u202Efdp.exe", "QQ==");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "belge açılmadı: bu dosya türü açılmaz: .exe");

  std::string long_name;
  for (int i = 0; i < 150; ++i) long_name += "ç";
  std::string kept;
  for (int i = 0; i < 125; ++i) kept += "ç";
  struct Case {
    std::string name, stored;
  };
  const Case cases[] = {
      {"Pelikent-belge-1\n2\u202E.pdf", "Pelikent-belge-12.pdf"},
      {long_name + ".pdf", kept + ".pdf"},
      {"PRN.pdf", "PRN_.pdf"},
      {"rapor.pdf.", "rapor.pdf"},
  };
  for (const auto& c : cases) {
    const auto opened_document = open_text(app, c.name, "QQ==");
    ASSERT_TRUE(opened_document) << opened_document.error();
    const auto stored = folder / codecs::path_from_utf8(c.stored);
    std::ifstream in(stored, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "A") << c.name;
    EXPECT_EQ(opened().back(), codecs::utf8_from_path(stored));
  }
  EXPECT_EQ(entries(), 4u);
}

#ifndef _WIN32  // links, modes and other users are POSIX matters here
// Whatever another program put under the name beforehand is neither written
// through nor reused: a link is replaced by the file itself, a file another
// user made (and can read) by a new one that only this user can read.
TEST_F(Documents, APlantedLinkOrFileUnderTheNameIsReplacedNotUsed) {
  std::filesystem::create_directories(folder);
  temp.write("hedef.pdf", "başkasının dosyası");
  std::filesystem::create_symlink(temp / "hedef.pdf", folder / "Pelikent-belge-1.pdf");
  std::ofstream(folder / "Pelikent-belge-2.pdf") << "önceden konmuş";
  std::filesystem::permissions(folder / "Pelikent-belge-2.pdf", std::filesystem::perms(0666));
  std::ifstream planted_reader(folder / "Pelikent-belge-2.pdf");

  ASSERT_TRUE(open_text(app, "Pelikent-belge-1.pdf", encode_base64("bir")));
  ASSERT_TRUE(open_text(app, "Pelikent-belge-2.pdf", encode_base64("iki")));
  EXPECT_EQ(temp.read("hedef.pdf"), "başkasının dosyası");
  EXPECT_FALSE(std::filesystem::is_symlink(folder / "Pelikent-belge-1.pdf"));
  EXPECT_EQ(read("Pelikent-belge-1.pdf"), "bir");
  EXPECT_EQ(read("Pelikent-belge-2.pdf"), "iki");
  EXPECT_EQ(mode_of(folder / "Pelikent-belge-2.pdf"), 0600u);
  // Whoever held the planted file open reads what it held, not the document.
  const std::string seen{std::istreambuf_iterator<char>(planted_reader), std::istreambuf_iterator<char>()};
  EXPECT_EQ(seen, "önceden konmuş");
}

TEST_F(Documents, AFolderOthersCouldEnterIsClosedAndALinkedFolderRefused) {
  std::filesystem::create_directories(folder);
  std::filesystem::permissions(folder, std::filesystem::perms(0777));
  ASSERT_TRUE(open_text(app, "a.pdf", "QQ=="));
  EXPECT_EQ(mode_of(folder), 0700u);

  ScratchFolder elsewhere;
  const auto linked = runtime / "bağlı-klasör";
  std::filesystem::create_directory_symlink(elsewhere.path(), linked);
  app.set_documents_folder(linked);
  auto refused = open_text(app, "b.pdf", "QQ==");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("belge klasörü kullanılamıyor: kendine ait bir klasör değil"))
      << refused.error();
  EXPECT_EQ(elsewhere.entry_count(), 0u);
  EXPECT_EQ(opened().size(), 1u);
}

#endif

TEST_F(Documents, OnlyPlainViewerTypesAreHandedToTheDefaultApplication) {
  struct Case {
    std::string name;
    bool opens;
  };
  const Case cases[] = {
      {"a.pdf", true},   {"a.PDF", true},  {"a.png", true}, {"a.jpg", true},      {"a.jpeg", true},
      {"a.gif", true},   {"a.webp", true}, {"a.txt", true}, {"a.html", false},    {"a.htm", false},
      {"a.svg", false},  {"a.exe", false}, {"a.sh", false}, {"a.desktop", false}, {"a.pdf.exe", false},
      {"a.docm", false}, {"a.", false},    {"a", false},    {".pdf", false},      {"a.jar", false},
  };
  for (const auto& c : cases) EXPECT_EQ(opens_with_default_application(c.name), c.opens) << c.name;
}

TEST_F(Documents, OtherTypesAreRefusedBeforeAnythingIsWritten) {
  auto html = open_text(app, "sayfa.html", encode_base64("<script>alert(1)</script>"));
  ASSERT_FALSE(html);
  EXPECT_EQ(html.error(), "belge açılmadı: bu dosya türü açılmaz: .html");
  auto plain = open_text(app, "belge", "QQ==");
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error(), "belge açılmadı: dosya türü yok: belge");
  EXPECT_EQ(entries(), 0u);
  EXPECT_EQ(temp.entry_count(), 0u);
  EXPECT_TRUE(opened().empty());
}

TEST_F(Documents, UndecodableDataWritesNothing) {
  auto reply = open_text(app, "a.pdf", "QR==");
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "belge çözülemedi: Invalid last symbol 82, offset 1.");
  EXPECT_EQ(entries(), 0u);
  EXPECT_TRUE(opened().empty());
}

TEST_F(Documents, WriteAndOpenerFailuresAreReported) {
  temp.write("dosya", "bir klasör değil");
  app.set_documents_folder(temp / "dosya");
  auto unwritable = open_text(app, "a.pdf", "QQ==");
  ASSERT_FALSE(unwritable);
  EXPECT_TRUE(unwritable.error().starts_with("belge klasörü kullanılamıyor: ")) << unwritable.error();
  EXPECT_TRUE(opened().empty());

  app.set_documents_folder(folder);
  app.fail("open_with_default", "no application for this type");
  auto unopened = open_text(app, "a.pdf", "QQ==");
  ASSERT_FALSE(unopened);
  EXPECT_EQ(unopened.error(), "no application for this type");
  EXPECT_EQ(read("a.pdf"), "A");
}

TEST_F(Documents, DocumentsOlderThanADayGoAtTheNextStart) {
  ASSERT_TRUE(open_text(app, "eski.pdf", "QQ=="));
  ASSERT_TRUE(open_text(app, "yeni.pdf", "QQ=="));
  std::filesystem::create_directory(folder / "klasor");
#ifndef _WIN32
  std::filesystem::create_symlink(temp / "yok", folder / "bağ.pdf");
#endif
  const auto now = std::filesystem::file_time_type::clock::now();
  std::filesystem::last_write_time(folder / "eski.pdf", now - std::chrono::hours(25));
  std::filesystem::last_write_time(folder / "yeni.pdf", now - std::chrono::hours(23));
  remove_old_documents(app, now);
  EXPECT_FALSE(std::filesystem::exists(folder / "eski.pdf"));
  EXPECT_FALSE(std::filesystem::is_symlink(std::filesystem::symlink_status(folder / "bağ.pdf")));
  EXPECT_EQ(read("yeni.pdf"), "A");
  EXPECT_TRUE(std::filesystem::is_directory(folder / "klasor"));
  // No folder yet: nothing to do, nothing made.
  app.set_documents_folder(runtime / "henuz-yok");
  remove_old_documents(app, now);
  EXPECT_FALSE(std::filesystem::exists(runtime / "henuz-yok"));
}

}  // namespace
}  // namespace pelikent::commands
