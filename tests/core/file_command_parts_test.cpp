// save_download and open_document taking their records in parts, through the
// shared parted-bodies piece as a backend feeds it: the same answers, files,
// notifications and openings as for the whole record, at every part size;
// a call left half-way or refused leaves nothing; the shell never holds the
// record.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "backends/fake/fake_platform.hpp"
#include "codecs/base64_payload.hpp"
#include "codecs/base64_stream.hpp"
#include "codecs/json_string_literal.hpp"
#include "core/command_handler.hpp"
#include "core/commands/record_limits.hpp"
#include "scratch_folder.hpp"

namespace pelikent {
namespace {

using namespace std::chrono_literals;
using testing::encode_base64;
using testing::ScratchFolder;

const platform::Caller main_panel{"main", "main", std::string("https://") + PELIKENT_PANEL_HOST, false};

platform::Application shell_commands() {
  platform::Application application;
  application.on_command = make_command_handler();
  application.admit_call = make_call_admitter();
  application.on_oversized_call = make_oversized_call_handler();
  application.open_parted_call = make_parted_call_handler();
  return application;
}

// Every file of a folder (temporary ones too) with its contents; none when
// the folder does not exist.
std::map<std::string, std::string> files_of(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::ifstream in(it->path(), std::ios::binary);
    const auto name = it->path().filename().u8string();
    files[std::string(name.begin(), name.end())] = {std::istreambuf_iterator<char>(in),
                                                    std::istreambuf_iterator<char>()};
  }
  return files;
}

std::string last_component(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

// One shell on the test double with folders of its own.
struct Shell {
  Shell() {
    platform.app().set_downloads_folder(downloads.path());
    platform.app().set_temp_folder(temp.path());
    platform.app().set_documents_folder(temp.path() / "pelikent-belgeler");
    static const platform::Manifest manifest{};
    (void)platform.run(manifest, shell_commands());
  }

  // What a user and the page see of one call (this shell's folders named
  // alike, so that two shells compare).
  std::string outcome(const std::optional<platform::Reply>& reply) {
    std::string text = reply ? (reply->ok ? "ok " : "failed ") + reply->json : "no reply";
    for (const auto& [folder, name] : {std::pair{downloads.path(), "<downloads>"}, std::pair{temp.path(), "<temp>"}}) {
      const auto utf8 = folder.u8string();
      const std::string path(utf8.begin(), utf8.end());
      // As it stands in a reply's JSON text too (a Windows path's backslashes).
      const std::string quoted = codecs::json_string_literal(path);
      for (const std::string& form : {quoted.substr(1, quoted.size() - 2), path})
        for (std::size_t at; (at = text.find(form)) != std::string::npos;) text.replace(at, form.size(), name);
    }
    for (const auto& n : platform.app().arguments_of("notify")) text += "\nnotify " + n;
    for (const auto& p : platform.app().arguments_of("show_in_folder")) text += "\nshown " + last_component(p);
    for (const auto& p : platform.app().arguments_of("open_with_default")) text += "\nopened " + last_component(p);
    for (const auto& [name, bytes] : files_of(downloads.path())) text += "\ndownloads/" + name + " = " + bytes;
    for (const auto& [name, bytes] : files_of(temp.path() / "pelikent-belgeler"))
      text += "\ndocuments/" + name + " = " + bytes;
    return text;
  }

  ScratchFolder downloads;
  ScratchFolder temp;
  fake::FakePlatform platform;
};

std::string record(std::string_view name, std::string_view data) {
  return "{\"name\":\"" + std::string(name) + "\",\"data\":\"" + std::string(data) + "\"}";
}

TEST(FileCommandParts, EveryRecordGetsTheAnswerAndFilesOfTheWholeRecordAtEveryPartSize) {
  std::mt19937 random(19);
  std::string binary(1000, '\0');
  for (auto& byte : binary) byte = static_cast<char>(random());
  std::string nested = "{\"name\":\"n.txt\",\"data\":\"QUJD\",\"x\":";
  for (int i = 0; i < 130; ++i) nested += "[";
  std::string many_keys = "{\"name\":\"k.txt\",\"data\":\"QUJD\"";
  for (int i = 0; i < 1100; ++i) many_keys += ",\"k" + std::to_string(i) + "\":" + std::to_string(i);
  many_keys += "}";
  const std::string records[] = {
      record("a.pdf", "QQ=="),
      record("belge.pdf", encode_base64(binary)),
      "{\"data\":\"QUJD\",\"name\":\"once-veri.pdf\"}",
      record("bos.txt", ""),
      record("", "QUJDRA=="),
      record("Fatura İğüşöç.pdf", "QUI="),
      "{\"name\":\"\\ud83d\\ude00 \\ud83d.pdf\",\"data\":\"QQ==\"}",
      "{\"name\":\"kacis.txt\",\"data\":\"QUJ\\u0044\\/\\/\\/\\/\"}",
      "{\"x\":\"yyyy\",\"name\":\"c.txt\",\"data\":\"QUJD\",\"z\":{\"a\":[true,false,null,-1.5e+3,0]}}",
      // Argument errors, whichever order the keys came in.
      "{\"data\":\"QQ==\"}",
      "{\"data\":\"QQ==\",\"name\":5}",
      "{\"name\":\"a.pdf\"}",
      "{\"name\":\"a.pdf\",\"data\":null}",
      "{\"data\":{\"a\":1},\"name\":\"a.pdf\"}",
      "null",
      "[]",
      "\"x\"",
      "",
      // Records the reader refuses, each with its reason and offset.
      "{\"name\":\"a.pdf\",\"data\":\"QQ==\",}",
      "{\"data\":\"QUJD\",\"name\":\"a.pdf\",\"data\":\"QQ==\"}",
      "{\"name\":\"a.pdf\",\"data\":\"QQ==\"} x",
      "{\"name\":\"a.pdf\",\"data\":\"QQ==",
      "{\"name\":\"a.pdf\",\"data\":\"QQ==\",\"x\":[1,{\"y\":tru}]}",
      "{\"name\":\"a.pdf\",\"data\":\"QQ==\",\"n\":-}",
      "{\"name\":\"a.pdf\",\"data\":\"QQ==\",\"n\":01}",
      "{\"name\":\"a.pdf\",\"data\":\"QQ\\x\"}",
      "{\"name\":\"a\xC3.pdf\",\"data\":\"QQ==\"}",
      "{\"name\":\"a\x01.pdf\",\"data\":\"QQ==\"}",
      "{\"name\":\"a.pdf\",\"data\":\"QQ==\",\"u\":\"\\u12\"}",
      nested,
      // A name at its bound and past it, a key too long, keys too many.
      record(std::string(commands::largest_name_text, 'n'), "QQ=="),
      record(std::string(commands::largest_name_text + 1, 'n'), "QQ=="),
      record(std::string(commands::largest_name_text - 1, 'n') + "\\n", "QQ=="),
      "{\"data\":\"QQ==\",\"" + std::string(2000, 'k') + "\":0,\"name\":\"a.txt\"}",
      many_keys,
      // Base64 the decoder refuses.
      record("a.pdf", "QQ"),
      record("a.pdf", "QR=="),
      record("a.pdf", "data:application/pdf;base64,QQ=="),
      record("a.pdf", "QUJD-_-_"),
      record("a.pdf", "QUJDQQ=a"),
      record("a.pdf", "QUJDQ"),
      record("a.pdf", "QUJD=QQ="),
      record("a.pdf", "QUJDQUJD\\nQUJD"),
      record("a.pdf", "QUJDQQ===="),
      record("a.pdf", "Q"),
      record("a.pdf", "QUJD*"),
      // Types a document may not have, and a refused type after the data.
      record("sayfa.html", "QUJD"),
      record("adsiz", ""),
      "{\"data\":\"QUJD\",\"name\":\"program.exe\"}",
      record("sayfa.html", "QQ"),
  };
  const std::size_t part_sizes[] = {1, 2, 3, 5, 7, 64, 4096};
  for (const std::string command : {"save_download", "open_document"}) {
    for (const auto& text : records) {
      Shell whole;
      const std::string expected = whole.outcome(whole.platform.command(main_panel, command, text));
      for (const std::size_t part_size : part_sizes) {
        Shell parted;
        EXPECT_EQ(parted.outcome(parted.platform.command_in_parts(main_panel, command, text, part_size)), expected)
            << command << " " << text << " in parts of " << part_size;
        EXPECT_EQ(parted.platform.parted().pending(), 0u);
      }
    }
  }
}

TEST(FileCommandParts, FoldersThatCannotTakeTheFileAnswerAsForTheWholeRecord) {
  const std::string records[] = {record("a.pdf", "QUJD"), "{\"data\":\"QUJD\",\"name\":\"a.pdf\"}",
                                 record("a.pdf", "QQ"), record("a.exe", "QUJD")};
  // No Downloads folder and no temporary one (nothing is made); a file where
  // the documents' folder would be.
  const auto break_folders = [](Shell& shell) {
    shell.platform.app().set_downloads_folder(shell.downloads.path() / "yok");
    shell.platform.app().set_temp_folder(shell.temp.path() / "yok");
    shell.temp.write("pelikent-belgeler", "bir dosya");
  };
  for (const std::string command : {"save_download", "open_document"}) {
    for (const auto& text : records) {
      Shell whole;
      break_folders(whole);
      const std::string expected = whole.outcome(whole.platform.command(main_panel, command, text));
      for (const std::size_t part_size : {1u, 3u, 16u}) {
        Shell parted;
        break_folders(parted);
        EXPECT_EQ(parted.outcome(parted.platform.command_in_parts(main_panel, command, text, part_size)), expected)
            << command << " " << text << " in parts of " << part_size;
      }
    }
  }
}

TEST(FileCommandParts, FilesOfEverySizeAroundAPartLandByteForByte) {
  constexpr std::size_t part = 4096;
  const std::string prefix = "{\"name\":\"dosya.bin\",\"data\":\"";
  std::mt19937 random(7);
  // Base64 lengths just under, at and over a part's end, the last group cut there.
  for (const std::size_t size : {0u, 1u, 2u, 3u, 3042u, 3043u, 3044u, 3045u, 3046u, 6120u, 6144u, 100000u}) {
    std::string bytes(size, '\0');
    for (auto& byte : bytes) byte = static_cast<char>(random());
    Shell shell;
    const auto reply =
        shell.platform.command_in_parts(main_panel, "save_download", prefix + encode_base64(bytes) + "\"}", part);
    ASSERT_TRUE(reply && reply->ok) << size << ": " << (reply ? reply->json : "no reply");
    EXPECT_EQ(files_of(shell.downloads.path()), (std::map<std::string, std::string>{{"dosya.bin", bytes}})) << size;
  }
}

TEST(FileCommandParts, TheFileIsWrittenAsThePartsComeAndTheRecordIsNeverHeld) {
  std::string bytes(300000, 'x');
  const std::string text = record("buyuk.bin", encode_base64(bytes));
  Shell shell;
  const auto now = shared::PartedBodies::Clock::now();
  // All but the last part: the page is still sending.
  const std::size_t part = 16384;
  const std::size_t parts = (text.size() + part - 1) / part;
  EXPECT_EQ(shell.platform.command_in_parts(main_panel, "save_download", text, part, parts - 1, now), std::nullopt);
  ASSERT_EQ(shell.platform.parted().pending(), 1u);
  // What waits in memory is a few bytes, not the record.
  EXPECT_LT(shell.platform.parted().bytes_waiting(&shell.platform), 256u);
  // On the disk: the staged file only, under a hidden temporary name, with
  // nearly all of the file in it (it is open: its size, not its bytes).
  const auto staged = files_of(shell.downloads.path());
  ASSERT_EQ(staged.size(), 1u);
  EXPECT_TRUE(staged.begin()->first.starts_with(".pelikent-")) << staged.begin()->first;
  EXPECT_GT(std::filesystem::file_size(shell.downloads / staged.begin()->first), bytes.size() - part);
  EXPECT_TRUE(shell.platform.app().arguments_of("notify").empty());
}

TEST(FileCommandParts, ACallCutOffHalfWayIsDroppedOnTimeWithItsStagedFile) {
  const std::string text = record("yarim.pdf", encode_base64(std::string(50000, 'y')));
  for (const std::string command : {"save_download", "open_document"}) {
    Shell shell;
    const auto now = shared::PartedBodies::Clock::now();
    EXPECT_EQ(shell.platform.command_in_parts(main_panel, command, text, 1000, 20, now), std::nullopt);
    const auto folder = command == "save_download" ? shell.downloads.path() : shell.temp.path() / "pelikent-belgeler";
    ASSERT_EQ(files_of(folder).size(), 1u) << command;
    // Still in time: kept.
    shell.platform.parted().drop_abandoned(now + shared::PartedBodies::abandoned_after - 1s);
    EXPECT_EQ(files_of(folder).size(), 1u) << command;
    // The wake-up after its time, with no other call: nothing is left.
    shell.platform.parted().drop_abandoned(now + shared::PartedBodies::abandoned_after);
    EXPECT_EQ(shell.platform.parted().pending(), 0u);
    EXPECT_TRUE(files_of(folder).empty()) << command;
    EXPECT_TRUE(shell.platform.app().arguments_of("notify").empty());
    EXPECT_TRUE(shell.platform.app().arguments_of("open_with_default").empty());
  }
}

TEST(FileCommandParts, ARecordThatGrowsPastItsLimitLeavesNothingAndTellsTheUser) {
  Shell shell;
  auto application = shell_commands();
  application.admit_call = [](const platform::Caller&, std::string_view) -> platform::Result<platform::Admission> {
    return platform::Admission{.largest_record = 2000};
  };
  static const platform::Manifest manifest{};
  ASSERT_TRUE(shell.platform.run(manifest, std::move(application)));
  // The page claims less than it sends.
  const std::string text = record("fazla.bin", encode_base64(std::string(3000, 'z')));
  const auto reply = shell.platform.command_in_parts(main_panel, "save_download", text, 500);
  ASSERT_TRUE(reply);
  EXPECT_EQ(shell.outcome(reply),
            "failed \"dosya çok büyük: en fazla 300 MiB kaydedilebilir\"\n"
            "notify İndirme tamamlanamadı\nDosya kaydedilemedi; yeniden deneyin.");
}

// A record refused half-way is answered at the part that settles it,
// whatever was still to come: the page sends no more, nothing is staged.
TEST(FileCommandParts, ARecordRefusedHalfWayIsAnsweredAtThatPart) {
  const std::string text = record(std::string(20000, 'n'), encode_base64(std::string(30000, 'd')));
  for (const std::string command : {"save_download", "open_document"}) {
    Shell shell;
    // Two parts of 4 KiB of twelve: the name has passed its bound in the second.
    const auto reply = shell.platform.command_in_parts(main_panel, command, text, 4096, 2);
    ASSERT_TRUE(reply.has_value()) << command;
    EXPECT_EQ(shell.outcome(reply), "failed \"invalid args `name` for command `" + command +
                                        "`: string longer than 4096 bytes at offset 8\"");
    EXPECT_EQ(shell.platform.parted().pending(), 0u);
  }
}

TEST(FileCommandParts, OtherCommandsGetTheirRecordWhole) {
  Shell shell;
  const auto now = shared::PartedBodies::Clock::now();
  const std::string html = "{\"html\":\"" + std::string(10000, 'h') + "\"}";
  EXPECT_EQ(shell.platform.command_in_parts(main_panel, "print_html", html, 1000, 5, now), std::nullopt);
  EXPECT_GE(shell.platform.parted().bytes_waiting(&shell.platform), 5000u);
}

// The streaming decoder against the whole-text one: every text, cut at
// every place, gives the same bytes or the same reason.
TEST(Base64Stream, AgreesWithTheWholeTextDecoderWhereverTheTextIsCut) {
  std::mt19937 random(3);
  const std::string symbols = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/==-\n:";
  std::vector<std::string> texts = {
      "",      "QQ==",  "QUI=",   "QUJD",  "QQ",
      "QR==",  "Q",     "QQ=",    "QQ===", "=QQ=",
      "QUJD=", "QUJDQ", "QUJD\n", "QQ=a",  "QUJDQUJDQUJDQUJDQUJDQUJDQUJDQUJDQUJDQUJDQUJDQUJD="};
  for (int i = 0; i < 3000; ++i) {
    std::string text(random() % 90, 'A');
    const bool clean = i % 3 == 0;
    for (auto& c : text) c = symbols[random() % (clean ? 64 : symbols.size())];
    if (clean) text = encode_base64(text);
    texts.push_back(text);
  }
  for (const auto& text : texts) {
    std::string whole = text;
    auto expected = codecs::decode_base64_payload_in_place(whole);
    const std::string expected_text = expected ? "bytes " + whole.substr(0, *expected) : "refused " + expected.error();
    for (std::size_t cut = 1; cut <= std::max<std::size_t>(text.size(), 1); cut += 1 + cut / 8) {
      std::string decoded;
      codecs::Base64Stream stream([&decoded](std::string_view bytes) { decoded += bytes; });
      for (std::size_t at = 0; at < text.size(); at += cut) {
        std::string piece = text.substr(at, cut);
        stream.decode(piece);
      }
      auto finished = stream.finish();
      EXPECT_EQ(finished ? "bytes " + decoded : "refused " + finished.error(), expected_text) << text << " / " << cut;
    }
  }
}

}  // namespace
}  // namespace pelikent
