#include "core/commands/downloads.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#ifdef __linux__
#include <sys/mount.h>
#include <sched.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "backends/fake/fake_app.hpp"
#include "core/commands/file_writing.hpp"
#include "codecs/utf8.hpp"
#include "codecs/utf8_paths.hpp"
#include "core/settings.hpp"
#include "scratch_folder.hpp"

namespace pelikent::commands {
namespace {

using fake::FakeApp;
using fake::Request;
using testing::encode_base64;
using testing::ScratchFolder;

// save_download uses its text up; each call here gets its own.
platform::Result<std::string> save_text(platform::App& app, std::string_view name, std::string data_base64) {
  return save_download(app, name, data_base64);
}

const std::string saved_title = "İndirme tamamlandı";

// An address on the build's own panel host: one the main window may show.
std::string panel_address(std::string_view path) {
  return "https://" + std::string(build_settings().panel_host) + std::string(path);
}
const std::string not_saved = "İndirme tamamlanamadı\nDosya kaydedilemedi; yeniden deneyin.";

std::string saved(std::string_view name) {
  return saved_title + "\n" + std::string(name) + " İndirilenler klasörüne kaydedildi.";
}

class Downloads : public ::testing::Test {
 protected:
  Downloads() {
    app.set_downloads_folder(downloads.path());
    app.set_temp_folder(temp.path());
  }
  std::vector<std::string> notifications() const { return app.arguments_of("notify"); }
  std::vector<std::string> shown() const { return app.arguments_of("show_in_folder"); }
  std::string canonical(std::string_view name) const {
    const std::u8string text = std::filesystem::canonical(downloads / name).u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
  }

  ScratchFolder downloads;
  ScratchFolder temp;
  FakeApp app;
};

TEST_F(Downloads, SavingTheSameNameThreeTimesNumbersTheCopies) {
  const std::vector<std::string> contents = {"bir", "iki", "üç"};
  const std::vector<std::string> names = {"belge.pdf", "belge (2).pdf", "belge (3).pdf"};
  for (std::size_t i = 0; i < 3; ++i) {
    auto reply = save_text(app, "belge.pdf", encode_base64(contents[i]));
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, names[i]);
    EXPECT_EQ(downloads.read(names[i]), contents[i]);
  }
  EXPECT_EQ(downloads.entry_count(), 3u);
  EXPECT_EQ(notifications(), (std::vector<std::string>{saved(names[0]), saved(names[1]), saved(names[2])}));
  EXPECT_EQ(shown(), (std::vector<std::string>{canonical(names[0]), canonical(names[1]), canonical(names[2])}));
}

TEST_F(Downloads, NumberedNamesFollowTheStemAndExtensionRules) {
  struct Case {
    std::string name, first, second;
  };
  const Case cases[] = {
      {"indirilen-dosya", "indirilen-dosya", "indirilen-dosya (2)"},
      {".X", ".X", ".X (2)"},
      {"a.b.c", "a.b.c", "a.b (2).c"},
      // Windows would drop the final dot and save "a" while "a." is reported.
      {"a.", "a", "a (2)"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(save_text(app, c.name, "").value(), c.first);
    EXPECT_EQ(save_text(app, c.name, "").value(), c.second);
  }
}

TEST_F(Downloads, GapsAreFilledAndFoldersCountAsTaken) {
  downloads.write("belge.pdf", "x");
  downloads.write("belge (3).pdf", "y");
  EXPECT_EQ(save_text(app, "belge.pdf", "QQ==").value(), "belge (2).pdf");
  std::filesystem::create_directory(downloads / "rapor.pdf");
  EXPECT_EQ(save_text(app, "rapor.pdf", "QQ==").value(), "rapor (2).pdf");
  EXPECT_EQ(downloads.read("belge (3).pdf"), "y");
}

TEST_F(Downloads, WhenEveryNumberIsTakenTheLastResortNameIsUsedOnlyWhileFree) {
  downloads.write("belge.pdf", "0");
  for (int n = 2; n <= 999; ++n) downloads.write("belge (" + std::to_string(n) + ").pdf", "0");
  const std::string last = "belge-" + std::to_string(getpid()) + ".pdf";
  auto reply = save_text(app, "belge.pdf", encode_base64("yeni"));
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(*reply, last);
  EXPECT_EQ(downloads.read(last), "yeni");
  EXPECT_EQ(downloads.read("belge (999).pdf"), "0");
}

// The numbered names end at "(999)": with "(2)" to "(998)" taken, each road
// to a free name (saved, reserved for the web view) takes "(999)", and only
// after it comes the last resort.
TEST_F(Downloads, TheLastNumberedNameIs999) {
  downloads.write("belge.pdf", "0");
  for (int n = 2; n <= 998; ++n) downloads.write("belge (" + std::to_string(n) + ").pdf", "0");
  const std::string last = "belge-" + std::to_string(getpid()) + ".pdf";

  auto saved_as = save_text(app, "belge.pdf", encode_base64("yeni"));
  ASSERT_TRUE(saved_as) << saved_as.error();
  EXPECT_EQ(*saved_as, "belge (999).pdf");
  EXPECT_EQ(downloads.read("belge (999).pdf"), "yeni");

  std::filesystem::remove(downloads / "belge (999).pdf");
  platform::DownloadEvent event = platform::DownloadRequested{panel_address("/belge.pdf"), "belge.pdf"};
  handle_download_event(app, event);
  const auto& decided = std::get<platform::DownloadRequested>(event);
  EXPECT_TRUE(decided.reserved);
  EXPECT_EQ(decided.destination, downloads / "belge (999).pdf");
  platform::DownloadEvent next = platform::DownloadRequested{panel_address("/belge.pdf"), "belge.pdf"};
  handle_download_event(app, next);
  EXPECT_EQ(std::get<platform::DownloadRequested>(next).destination, downloads / last);
}

// Even the last-resort name is never written over: with it taken too, the
// save fails, the user is told it was not saved, and every file stays.
TEST_F(Downloads, WhenEvenTheLastResortIsTakenNothingIsOverwritten) {
  downloads.write("belge.pdf", "0");
  for (int n = 2; n <= 999; ++n) downloads.write("belge (" + std::to_string(n) + ").pdf", "0");
  const std::string last = "belge-" + std::to_string(getpid()) + ".pdf";
  downloads.write(last, "eski içerik");
  auto reply = save_text(app, "belge.pdf", encode_base64("yeni"));
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "kaydedilecek boş dosya adı kalmadı");
  EXPECT_EQ(downloads.read(last), "eski içerik");
  EXPECT_EQ(notifications(), std::vector<std::string>{not_saved});
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(downloads.path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1000u) << "a temporary file was left behind";

  // A web-view download of that name gets no path at all and is refused.
  platform::DownloadEvent event = platform::DownloadRequested{panel_address("/belge.pdf"), "belge.pdf"};
  handle_download_event(app, event);
  const auto& decided = std::get<platform::DownloadRequested>(event);
  EXPECT_TRUE(decided.refused);
  EXPECT_FALSE(decided.reserved);
  EXPECT_EQ(downloads.read(last), "eski içerik");
}

TEST_F(Downloads, AWebViewDownloadTakesTheLastResortExclusively) {
  downloads.write("belge.pdf", "0");
  for (int n = 2; n <= 999; ++n) downloads.write("belge (" + std::to_string(n) + ").pdf", "0");
  const std::string last = "belge-" + std::to_string(getpid()) + ".pdf";
  platform::DownloadEvent first = platform::DownloadRequested{panel_address("/belge.pdf"), "belge.pdf"};
  handle_download_event(app, first);
  const auto& decided = std::get<platform::DownloadRequested>(first);
  EXPECT_FALSE(decided.refused);
  EXPECT_TRUE(decided.reserved);
  EXPECT_EQ(decided.destination, downloads / last);
  // The second of that name, decided before the first has finished.
  platform::DownloadEvent second = platform::DownloadRequested{panel_address("/belge.pdf"), "belge.pdf"};
  handle_download_event(app, second);
  EXPECT_TRUE(std::get<platform::DownloadRequested>(second).refused);
}

TEST_F(Downloads, EmptyDataGivesAnEmptyFileAndBlankNamesTheFallback) {
  EXPECT_EQ(save_text(app, " \t ", "").value(), "indirilen-dosya");
  EXPECT_TRUE(downloads.has("indirilen-dosya"));
  EXPECT_EQ(std::filesystem::file_size(downloads / "indirilen-dosya"), 0u);
  EXPECT_EQ(notifications(), std::vector<std::string>{saved("indirilen-dosya")});
}

TEST_F(Downloads, TurkishNamesKeepTheirCharacters) {
  EXPECT_EQ(save_text(app, "Fatura İğüşöç.pdf", "QQ==").value(), "Fatura İğüşöç.pdf");
  EXPECT_EQ(save_text(app, "Fatura İğüşöç.pdf", "QQ==").value(), "Fatura İğüşöç (2).pdf");
  EXPECT_EQ(downloads.read("Fatura İğüşöç (2).pdf"), "A");
  EXPECT_EQ(notifications().at(1), saved("Fatura İğüşöç (2).pdf"));
}

// Names that would fail (too long), show as another type (bidi override),
// span lines, or name a Windows device are stored under the cleaned name,
// numbered within the limit.
TEST_F(Downloads, DeceivingAndOverlongNamesAreSavedCleanedAndNumberedWithinTheLimit) {
  std::string long_name;
  for (int i = 0; i < 150; ++i) long_name += "ş";  // 300 bytes
  long_name += ".pdf";
  std::string first, second;
  for (int i = 0; i < 125; ++i) first += "ş";
  for (int i = 0; i < 123; ++i) second += "ş";
  struct Case {
    std::string name, first, second;
  };
  const Case cases[] = {
      {long_name, first + ".pdf", second + " (2).pdf"},
      {"fatura\u202Efdp.exe", "faturafdp.exe", "faturafdp (2).exe"},
      {"rapor\nEkim\t2026.pdf", "raporEkim2026.pdf", "raporEkim2026 (2).pdf"},
      {"nul.pdf", "nul_.pdf", "nul_ (2).pdf"},
      {"Com1", "Com1_", "Com1_ (2)"},
      {"rapor.pdf. ", "rapor.pdf", "rapor (2).pdf"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(save_text(app, c.name, "QQ==").value(), c.first);
    EXPECT_EQ(save_text(app, c.name, "QQ==").value(), c.second);
    EXPECT_EQ(downloads.read(c.first), "A");
    EXPECT_EQ(downloads.read(c.second), "A");
  }
  EXPECT_EQ(downloads.entry_count(), 12u);
  EXPECT_EQ(notifications().at(1), saved(second + " (2).pdf"));
}

TEST_F(Downloads, WebViewDownloadNamesAreCleanedLikeThePagesNames) {
  std::string long_name(300, 'r');
  struct Case {
    std::string proposed;  // UTF-8, as the backends hand it over
    std::string name;
  };
  const Case cases[] = {
      {"/home/u/CON.pdf", "CON_.pdf"},
      {"fatura\u202Efdp.exe", "faturafdp.exe"},
      // Room is left for the engine's partial-download suffix (".wkdownload").
      {long_name + ".pdf", std::string(240, 'r') + ".pdf"},
      {long_name + ".pdf", std::string(236, 'r') + " (2).pdf"},
      {"rapor.pdf...", "rapor.pdf"},
  };
  for (const auto& c : cases) {
    platform::DownloadEvent event =
        platform::DownloadRequested{panel_address("/x"), codecs::path_from_utf8(c.proposed)};
    handle_download_event(app, event);
    const auto& decided = std::get<platform::DownloadRequested>(event);
    EXPECT_EQ(decided.destination, downloads / c.name) << c.proposed;
    EXPECT_TRUE(decided.reserved) << c.proposed;
  }
  // From the address alone, too.
  platform::DownloadEvent from_address = platform::DownloadRequested{panel_address("/dosyalar/aux.txt"), ""};
  handle_download_event(app, from_address);
  EXPECT_EQ(std::get<platform::DownloadRequested>(from_address).destination, downloads / "aux_.txt");
}

TEST_F(Downloads, PathCharactersInTheNameStayInTheFolder) {
  EXPECT_EQ(save_text(app, "../../a/b:c\\d.pdf", "QQ==").value(), "..-..-a-b-c-d.pdf");
  EXPECT_EQ(downloads.read("..-..-a-b-c-d.pdf"), "A");
  EXPECT_EQ(downloads.entry_count(), 1u);
}

TEST_F(Downloads, UndecodableDataTouchesNothing) {
  for (const std::string data : {"QQ", "data:application/pdf;base64,QQ==", "QUJD-A=="}) {
    auto reply = save_text(app, "belge.pdf", data);
    ASSERT_FALSE(reply);
    EXPECT_TRUE(reply.error().starts_with("dosya çözülemedi: Invalid ")) << reply.error();
  }
  EXPECT_EQ(save_text(app, "x", "QQ").error(), "dosya çözülemedi: Invalid padding");
  EXPECT_EQ(downloads.entry_count(), 0u);
  EXPECT_TRUE(app.requests_of("notify").empty());
  EXPECT_TRUE(app.requests_of("downloads_folder").empty());
}

TEST_F(Downloads, WithoutADownloadsFolderTheTemporaryFolderStandsIn) {
  app.set_downloads_folder(std::nullopt);
  EXPECT_EQ(save_text(app, "belge.pdf", "QQ==").value(), "belge.pdf");
  EXPECT_EQ(temp.read("belge.pdf"), "A");
  EXPECT_EQ(notifications(), std::vector<std::string>{saved("belge.pdf")});
}

TEST_F(Downloads, AFailedWriteIsReportedAndNotified) {
  app.set_downloads_folder(downloads / "yok");  // never created
  auto reply = save_text(app, "belge.pdf", "QQ==");
  ASSERT_FALSE(reply);
  EXPECT_THAT(reply.error(), ::testing::HasSubstr("belge.pdf"));
  EXPECT_FALSE(std::filesystem::exists(downloads / "yok"));
  EXPECT_EQ(notifications(), std::vector<std::string>{not_saved});
  EXPECT_TRUE(shown().empty());
}

TEST_F(Downloads, NotificationAndFolderFailuresDoNotFailTheSave) {
  app.fail("notify", "no daemon");
  app.fail("show_in_folder", "no file manager");
  EXPECT_EQ(save_text(app, "belge.pdf", "QQ==").value(), "belge.pdf");
  EXPECT_EQ(downloads.read("belge.pdf"), "A");
}

// A name taken after the existence test (by another program, or a web-view
// download finishing) is never overwritten: the file goes to the next number.
TEST_F(Downloads, ANameTakenAfterTheTestIsNotOverwritten) {
  downloads.write("belge.pdf", "başkasının");
  downloads.write("belge (2).pdf", "onun da");
  const auto says_free = [](const std::filesystem::path&) { return false; };
  auto written = write_download_under_free_name(downloads.path(), "belge.pdf", "benim", says_free);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, downloads / "belge (3).pdf");
  EXPECT_EQ(downloads.read("belge.pdf"), "başkasının");
  EXPECT_EQ(downloads.read("belge (2).pdf"), "onun da");
  EXPECT_EQ(downloads.read("belge (3).pdf"), "benim");
}

// A folder of the name counts as taken as well, and is left as it was (on
// Windows the move onto it fails as onto a file; on Linux likewise).
TEST_F(Downloads, AFolderTakingTheNameAfterTheTestIsPassedOver) {
  std::filesystem::create_directory(downloads / "belge.pdf");
  downloads.write("belge.pdf/içindeki.txt", "dokunulmaz");
  const auto says_free = [](const std::filesystem::path&) { return false; };
  auto written = write_download_under_free_name(downloads.path(), "belge.pdf", "benim", says_free);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, downloads / "belge (2).pdf");
  EXPECT_EQ(downloads.read("belge (2).pdf"), "benim");
  EXPECT_TRUE(std::filesystem::is_directory(downloads / "belge.pdf"));
  EXPECT_EQ(downloads.read("belge.pdf/içindeki.txt"), "dokunulmaz");
  EXPECT_EQ(downloads.entry_count(), 2u);  // no temporary file left behind
}

TEST(WriteNewFile, RefusesAnExistingNameAndLeavesItAlone) {
  ScratchFolder folder;
  folder.write("a.txt", "eski");
  auto again = write_new_file(folder / "a.txt", "yeni");
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().already_exists);
  EXPECT_EQ(folder.read("a.txt"), "eski");
#ifndef _WIN32  // making a symbolic link takes a privilege on Windows
  std::filesystem::create_symlink(folder / "hedef", folder / "bağ");  // dangling
  auto through_link = write_new_file(folder / "bağ", "x");
  ASSERT_FALSE(through_link);
  EXPECT_TRUE(through_link.error().already_exists);
  EXPECT_FALSE(folder.has("hedef"));
#endif
  std::filesystem::create_directory(folder / "klasör");
  auto over_folder = write_new_file(folder / "klasör", "x");
  ASSERT_FALSE(over_folder);
  EXPECT_TRUE(std::filesystem::is_directory(folder / "klasör"));
  auto missing = write_new_file(folder / "yok" / "a.txt", "x");
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().already_exists);
  ASSERT_TRUE(write_new_file(folder / "b.txt", "yeni"));
  EXPECT_EQ(folder.read("b.txt"), "yeni");
}

TEST(WriteWholeFile, ReplacesAnExistingFile) {
  ScratchFolder folder;
  folder.write("a.txt", "uzun eski içerik");
  ASSERT_TRUE(write_whole_file(folder / "a.txt", "kısa"));
  EXPECT_EQ(folder.read("a.txt"), "kısa");
  EXPECT_FALSE(write_whole_file(folder / "yok" / "a.txt", "x"));
  EXPECT_EQ(folder.entry_count(), 1u);
}

// Failure texts reach pages as JSON strings: they are UTF-8 and name the
// file as the user wrote it, on every system.
TEST(WriteFailures, NameTheFileInUtf8) {
  ScratchFolder folder;
  const auto missing = folder / "yok" / testing::utf8_path("fatura ğüşiöç İ.pdf");
  const auto whole = write_whole_file(missing, "x");
  const auto fresh = write_new_file(missing, "x");
  ASSERT_FALSE(whole);
  ASSERT_FALSE(fresh);
  for (const std::string& text : {whole.error(), fresh.error().text}) {
    EXPECT_TRUE(text.starts_with("dosya yazılamadı: ")) << text;
    EXPECT_THAT(text, ::testing::HasSubstr("fatura ğüşiöç İ.pdf)")) << text;
    for (std::size_t at = 0; at < text.size();) {
      const auto scalar = codecs::utf8::read_scalar(text, at);
      ASSERT_NE(scalar.length, 0u) << "not UTF-8 at byte " << at << ": " << text;
      at += scalar.length;
    }
  }
  EXPECT_FALSE(fresh.error().already_exists);
}

// A reader that holds the old file open keeps reading the old bytes: the
// new file takes the name in one step, the old one is never emptied.
TEST(WriteWholeFile, TheOldFileIsNeverEmptied) {
  ScratchFolder folder;
  folder.write("a.txt", "eski içerik");
  std::ifstream reader(folder / "a.txt", std::ios::binary);
#ifdef _WIN32
  // A file another program holds open (without leave to delete it) cannot
  // be replaced on Windows: the write fails and both keep the old bytes.
  auto written = write_whole_file(folder / "a.txt", "yeni");
  ASSERT_FALSE(written);
  EXPECT_THAT(written.error(), ::testing::HasSubstr("a.txt"));
  const std::string old_bytes{std::istreambuf_iterator<char>(reader), std::istreambuf_iterator<char>()};
  EXPECT_EQ(old_bytes, "eski içerik");
  EXPECT_EQ(folder.read("a.txt"), "eski içerik");
  EXPECT_EQ(folder.entry_count(), 1u);
#else
  ASSERT_TRUE(write_whole_file(folder / "a.txt", "yeni"));
  const std::string old_bytes{std::istreambuf_iterator<char>(reader), std::istreambuf_iterator<char>()};
  EXPECT_EQ(old_bytes, "eski içerik");
  EXPECT_EQ(folder.read("a.txt"), "yeni");
#endif
}

#ifdef __linux__
// A small file system that fills up: as root, a tmpfs of 1 MiB mounted
// over the Downloads folder in a mount namespace of this test's own.
TEST_F(Downloads, ASaveThatDoesNotFitLeavesNothingAndTheNextOneWorks) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
  ASSERT_EQ(unshare(CLONE_NEWNS), 0) << std::strerror(errno);
  ASSERT_EQ(mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
  ASSERT_EQ(mount("tmpfs", downloads.path().c_str(), "tmpfs", 0, "size=1m,mode=0755"), 0) << std::strerror(errno);

  auto too_big = save_text(app, "rapor.pdf", encode_base64(std::string(3 << 20, 'x')));
  ASSERT_FALSE(too_big);
  EXPECT_THAT(too_big.error(), ::testing::HasSubstr("rapor.pdf"));
  EXPECT_EQ(downloads.entry_count(), 0u);
  EXPECT_EQ(notifications(), std::vector<std::string>{not_saved});

  EXPECT_EQ(save_text(app, "rapor.pdf", encode_base64("küçük")).value(), "rapor.pdf");
  EXPECT_EQ(downloads.read("rapor.pdf"), "küçük");
  EXPECT_EQ(downloads.entry_count(), 1u);
  EXPECT_EQ(notifications().back(), saved("rapor.pdf"));
  umount2(downloads.path().c_str(), MNT_DETACH);
}
#endif

TEST(DownloadNameFromUrl, TakesTheLastPathSegmentWithADot) {
  struct Case {
    std::string url, name;
  };
  const Case cases[] = {
      {"https://panel.example.com/dosyalar/rapor.pdf?v=2", "rapor.pdf"},
      {"https://panel.example.com/dosyalar/rapor.pdf#sayfa=2", "rapor.pdf"},
      {"https://panel.example.com/dosyalar/rapor", "indirilen-dosya"},
      {"https://panel.example.com/dosyalar/", "indirilen-dosya"},
      {"https://panel.example.com", "indirilen-dosya"},
      {"https://panel.example.com/rapor%20son.pdf", "rapor%20son.pdf"},
      {"https://panel.example.com/rapor son.pdf", "rapor%20son.pdf"},
      {"https://panel.example.com/a.b/rapor", "indirilen-dosya"},
      {"data:application/pdf;base64,QQ==", "indirilen-dosya"},
      {"blob:https://panel.example.com/0b4e-4c2f.pdf", "indirilen-dosya"},
      {"file:///tmp/x/y.txt", "y.txt"},
      {"not a url", "indirilen-dosya"},
  };
  for (const auto& c : cases) EXPECT_EQ(download_name_from_url(c.url), c.name) << c.url;
}

TEST_F(Downloads, WebViewDownloadsGetAFreeNameInTheDownloadsFolder) {
  downloads.write("rapor.pdf", "eski");
  platform::DownloadEvent requested = platform::DownloadRequested{panel_address("/x"), "/home/u/rapor.pdf"};
  handle_download_event(app, requested);
  EXPECT_EQ(std::get<platform::DownloadRequested>(requested).destination, downloads / "rapor (2).pdf");

  platform::DownloadEvent unnamed = platform::DownloadRequested{panel_address("/dosyalar/fatura.pdf?v=2"), ""};
  handle_download_event(app, unnamed);
  EXPECT_EQ(std::get<platform::DownloadRequested>(unnamed).destination, downloads / "fatura.pdf");

  platform::DownloadEvent from_blob = platform::DownloadRequested{"blob:" + panel_address("/0b4e-4c2f"), ""};
  handle_download_event(app, from_blob);
  EXPECT_EQ(std::get<platform::DownloadRequested>(from_blob).destination, downloads / "indirilen-dosya");
  // Each chosen name is held by an empty file until the web view writes it.
  for (const auto* event : {&requested, &unnamed, &from_blob}) {
    const auto& decided = std::get<platform::DownloadRequested>(*event);
    EXPECT_TRUE(decided.reserved) << decided.destination;
    EXPECT_EQ(std::filesystem::file_size(decided.destination), 0u);
  }
  EXPECT_EQ(downloads.read("rapor.pdf"), "eski");
  EXPECT_TRUE(app.requests_of("notify").empty());
}

// A frame of another site serves attachments with no click: nothing is
// reserved, written, told or handed out.
TEST_F(Downloads, AFramedSitesDownloadIsRefusedWithoutAWord) {
  platform::DownloadRequested from_frame{"http://127.0.0.2:3002/Fatura-2026.pdf.sh", "Fatura-2026.pdf.sh"};
  platform::DownloadEvent event = from_frame;
  handle_download_event(app, event);
  const auto& decided = std::get<platform::DownloadRequested>(event);
  EXPECT_TRUE(decided.refused);
  EXPECT_FALSE(decided.reserved);
  EXPECT_TRUE(std::filesystem::is_empty(downloads.path()));
  EXPECT_TRUE(app.requests_of("notify").empty());
  EXPECT_TRUE(app.requests_of("open_with_default").empty());
}

// Two downloads of one name decided before either has finished: today's
// web views write both later, so the name must be held when it is chosen.
TEST_F(Downloads, TwoWebViewDownloadsOfOneNameGetTwoPaths) {
  platform::DownloadEvent first = platform::DownloadRequested{panel_address("/fatura.pdf"), "fatura.pdf"};
  platform::DownloadEvent second = platform::DownloadRequested{panel_address("/fatura.pdf"), "fatura.pdf"};
  handle_download_event(app, first);
  handle_download_event(app, second);
  EXPECT_EQ(std::get<platform::DownloadRequested>(first).destination, downloads / "fatura.pdf");
  EXPECT_EQ(std::get<platform::DownloadRequested>(second).destination, downloads / "fatura (2).pdf");
  // A save through the command meanwhile takes the next one again.
  EXPECT_EQ(save_text(app, "fatura.pdf", "QQ==").value(), "fatura (3).pdf");
}

#ifndef _WIN32  // making a symbolic link takes a privilege on Windows
TEST_F(Downloads, AReservationIsNeverMadeThroughALink) {
  std::filesystem::create_symlink(temp / "hedef.pdf", downloads / "fatura.pdf");  // dangling
  platform::DownloadEvent event = platform::DownloadRequested{panel_address("/fatura.pdf"), "fatura.pdf"};
  handle_download_event(app, event);
  EXPECT_EQ(std::get<platform::DownloadRequested>(event).destination, downloads / "fatura (2).pdf");
  EXPECT_FALSE(temp.has("hedef.pdf"));
}
#endif

TEST_F(Downloads, AFolderThatCannotHoldTheNameIsNotReserved) {
  app.set_downloads_folder(downloads / "yok");
  platform::DownloadEvent event = platform::DownloadRequested{panel_address("/fatura.pdf"), "fatura.pdf"};
  handle_download_event(app, event);
  const auto& decided = std::get<platform::DownloadRequested>(event);
  EXPECT_EQ(decided.destination, downloads / "yok" / "fatura.pdf");
  EXPECT_FALSE(decided.reserved);
}

// Saves leave nothing but the saved files: no temporary names behind them.
TEST_F(Downloads, SavesLeaveOnlyTheirFiles) {
  downloads.write("a.pdf", "0");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(save_text(app, "a.pdf", encode_base64("dolu")));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(downloads.path()))
    names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"a (2).pdf", "a (3).pdf", "a (4).pdf", "a.pdf"}));
}

#ifndef _WIN32  // making a symbolic link takes a privilege on Windows
TEST_F(Downloads, TheLastResortIsNeitherWrittenThroughALinkNorReplacesIt) {
  downloads.write("belge.pdf", "0");
  for (int n = 2; n <= 999; ++n) downloads.write("belge (" + std::to_string(n) + ").pdf", "0");
  temp.write("başkası.pdf", "dokunulmaz");
  const std::string last = "belge-" + std::to_string(getpid()) + ".pdf";
  std::filesystem::create_symlink(temp / "başkası.pdf", downloads / last);
  EXPECT_FALSE(save_text(app, "belge.pdf", encode_base64("yeni")));
  EXPECT_TRUE(std::filesystem::is_symlink(downloads / last));
  EXPECT_EQ(temp.read("başkası.pdf"), "dokunulmaz");
}
#endif

TEST_F(Downloads, FinishedWebViewDownloadsAreNotified) {
  downloads.write("rapor.pdf", "x");
  platform::DownloadEvent done = platform::DownloadFinished{"https://p/rapor.pdf", downloads / "rapor.pdf", true};
  handle_download_event(app, done);
  platform::DownloadEvent failed = platform::DownloadFinished{"https://p/rapor.pdf", downloads / "rapor.pdf", false};
  handle_download_event(app, failed);
  platform::DownloadEvent pathless = platform::DownloadFinished{"https://p/rapor.pdf", std::nullopt, true};
  handle_download_event(app, pathless);
  EXPECT_EQ(notifications(), (std::vector<std::string>{saved("rapor.pdf"), not_saved, not_saved}));
  // The failures' notices are told as failures: the system may keep quiet
  // times for news, never for them.
  using platform::Notice;
  EXPECT_EQ(app.notice_kinds(), (std::vector<Notice>{Notice::information, Notice::failure, Notice::failure}));
  EXPECT_EQ(shown(), std::vector<std::string>{canonical("rapor.pdf")});
}

TEST_F(Downloads, ShowsTheFileByItsResolvedPath) {
  downloads.write("gerçek.pdf", "x");
  std::filesystem::create_directory(downloads / "alt");
  notify_download_result(app, downloads / "alt" / ".." / testing::utf8_path("gerçek.pdf"), true);
  EXPECT_EQ(notifications(), std::vector<std::string>{saved("gerçek.pdf")});
  EXPECT_EQ(shown(), std::vector<std::string>{canonical("gerçek.pdf")});
}

#ifndef _WIN32  // making a symbolic link takes a privilege on Windows
TEST_F(Downloads, ShowsTheFileALinkPointsTo) {
  downloads.write("gerçek.pdf", "x");
  std::filesystem::create_symlink(downloads / "gerçek.pdf", downloads / "bağ.pdf");
  notify_download_result(app, downloads / "." / testing::utf8_path("bağ.pdf"), true);
  EXPECT_EQ(notifications(), std::vector<std::string>{saved("bağ.pdf")});
  EXPECT_EQ(shown(), std::vector<std::string>{canonical("gerçek.pdf")});
}
#endif

}  // namespace
}  // namespace pelikent::commands
