#include "core/commands/documents.hpp"

#include <gtest/gtest.h>

#include "backends/fake/fake_app.hpp"
#include "scratch_folder.hpp"

namespace pelikent::commands {
namespace {

using fake::FakeApp;
using testing::encode_base64;
using testing::ScratchFolder;

class Documents : public ::testing::Test {
 protected:
  Documents() {
    app.set_temp_folder(temp.path());
    app.set_downloads_folder(downloads.path());
  }
  std::vector<std::string> opened() const { return app.arguments_of("open_with_default"); }
  ScratchFolder temp;
  ScratchFolder downloads;
  FakeApp app;
};

TEST_F(Documents, WritesIntoTheTemporaryFolderAndOpensIt) {
  const std::string pdf = "%PDF-1.7\n%âãÏÓ\n";
  ASSERT_TRUE(open_document(app, "Pelikent-belge-1767225600000.pdf", encode_base64(pdf)));
  EXPECT_EQ(temp.read("Pelikent-belge-1767225600000.pdf"), pdf);
  EXPECT_EQ(opened(), std::vector<std::string>{(temp / "Pelikent-belge-1767225600000.pdf").string()});
  EXPECT_EQ(downloads.entry_count(), 0u);
  EXPECT_TRUE(app.requests_of("notify").empty());
}

TEST_F(Documents, BlankNamesBecomeBelgePdfAndTheSameNameIsReplaced) {
  ASSERT_TRUE(open_document(app, "  ", encode_base64("ilk")));
  ASSERT_TRUE(open_document(app, "", encode_base64("ikinci")));
  EXPECT_EQ(temp.read("belge.pdf"), "ikinci");
  EXPECT_EQ(temp.entry_count(), 1u);
  EXPECT_EQ(opened().size(), 2u);
}

TEST_F(Documents, PathCharactersStayInTheTemporaryFolder) {
  ASSERT_TRUE(open_document(app, "../a/b:c\\d.pdf", "QQ=="));
  EXPECT_EQ(temp.read("..-a-b-c-d.pdf"), "A");
  EXPECT_EQ(temp.entry_count(), 1u);
}

TEST_F(Documents, OnlyPlainViewerTypesAreHandedToTheDefaultApplication) {
  struct Case {
    std::string name;
    bool opens;
  };
  const Case cases[] = {
      {"a.pdf", true},  {"a.PDF", true},   {"a.png", true},   {"a.jpg", true},     {"a.jpeg", true},
      {"a.gif", true},  {"a.webp", true},  {"a.txt", true},   {"a.html", false},   {"a.htm", false},
      {"a.svg", false}, {"a.exe", false},  {"a.sh", false},   {"a.desktop", false}, {"a.pdf.exe", false},
      {"a.docm", false}, {"a.", false},   {"a", false},      {".pdf", false},     {"a.jar", false},
  };
  for (const auto& c : cases) EXPECT_EQ(opens_with_default_application(c.name), c.opens) << c.name;
}

TEST_F(Documents, OtherTypesAreWrittenButNotOpened) {
  auto html = open_document(app, "sayfa.html", encode_base64("<script>alert(1)</script>"));
  ASSERT_FALSE(html);
  EXPECT_EQ(html.error(), "belge açılmadı: bu dosya türü açılmaz: .html");
  auto plain = open_document(app, "belge", "QQ==");
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error(), "belge açılmadı: dosya türü yok: belge");
  EXPECT_TRUE(temp.has("sayfa.html"));
  EXPECT_EQ(temp.read("belge"), "A");
  EXPECT_TRUE(opened().empty());
}

TEST_F(Documents, UndecodableDataWritesNothing) {
  auto reply = open_document(app, "a.pdf", "QR==");
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "belge çözülemedi: Invalid last symbol 82, offset 1.");
  EXPECT_EQ(temp.entry_count(), 0u);
  EXPECT_TRUE(opened().empty());
}

TEST_F(Documents, WriteAndOpenerFailuresAreReported) {
  app.set_temp_folder(temp / "yok");
  auto unwritable = open_document(app, "a.pdf", "QQ==");
  ASSERT_FALSE(unwritable);
  EXPECT_NE(unwritable.error().find("a.pdf"), std::string::npos) << unwritable.error();
  EXPECT_TRUE(opened().empty());

  app.set_temp_folder(temp.path());
  app.fail("open_with_default", "no application for this type");
  auto unopened = open_document(app, "a.pdf", "QQ==");
  ASSERT_FALSE(unopened);
  EXPECT_EQ(unopened.error(), "no application for this type");
  EXPECT_EQ(temp.read("a.pdf"), "A");
}

}  // namespace
}  // namespace pelikent::commands
