#include "core/commands/file_names.hpp"

#include "codecs/utf8.hpp"

#include <gtest/gtest.h>

#include <cctype>

#include <string>
#include <vector>

namespace pelikent::commands {
namespace {

TEST(CleanFileName, ReplacesOnlyThePathCharacters) {
  struct Case {
    std::string name;
    std::string cleaned;
  };
  const std::vector<Case> cases = {
      {"a/b:c\\d", "a-b-c-d"},
      {std::string("a\0b", 3), "a-b"},
      {"../../etc/passwd", "..-..-etc-passwd"},
      {"C:\\Windows\\x.exe", "C--Windows-x.exe"},
      {"rapor.pdf:gizli", "rapor.pdf-gizli"},
      {"/", "-"},
      // Everything else stays, even what some file systems refuse.
      {"fiyat?.pdf", "fiyat?.pdf"},
      {"<a>|\"*.txt", "<a>|\"*.txt"},
      {"  x", "  x"},
      {"Fatura Ekim 2026.PDF", "Fatura Ekim 2026.PDF"},
      {"İndirme-çğüşöı.pdf", "İndirme-çğüşöı.pdf"},
      {"ÇĞİÖŞÜ ı i.pdf", "ÇĞİÖŞÜ ı i.pdf"},
      {".gizli", ".gizli"},
      {"CON_.pdf", "CON_.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_file_name(c.name, "indirilen-dosya"), c.cleaned) << c.name;
}

TEST(CleanFileName, BlankNamesTakeTheFallback) {
  const std::vector<std::string> blanks = {
      "",
      " ",
      " \t \t",
      "\n\r\v\f",
      "\xc2\x85\xc2\xa0",                      // U+0085, U+00A0
      "\xe1\x9a\x80\xe2\x80\x80\xe2\x80\x8a",  // U+1680, U+2000, U+200A
      "\xe2\x80\xa8\xe2\x80\xa9\xe2\x80\xaf",  // U+2028, U+2029, U+202F
      "\xe2\x81\x9f\xe3\x80\x80",              // U+205F, U+3000
  };
  for (const auto& name : blanks) EXPECT_EQ(clean_file_name(name, "indirilen-dosya"), "indirilen-dosya") << name;
  EXPECT_EQ(clean_file_name(" \t", "belge.pdf"), "belge.pdf");
}

TEST(CleanFileName, CharactersThatLookBlankButAreNotWhiteSpace) {
  // U+200B (zero width space) and U+FEFF are not White_Space; a lone
  // continuation byte is not either; "/" made "-" is a character.
  // An overlong form of the space is malformed, not a space.
  for (const std::string name : {"\xe2\x80\x8b", "\xef\xbb\xbf", "\x80", " / ", "\xc0\xa0", "\xe0\x80\xa0"})
    EXPECT_NE(clean_file_name(name, "indirilen-dosya"), "indirilen-dosya") << name;
  EXPECT_EQ(clean_file_name(" / ", "indirilen-dosya"), " -");  // the final space goes
}

bool well_formed(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto scalar = codecs::utf8::read_scalar(text, i);
    if (scalar.length == 0) return false;
    i += scalar.length;
  }
  return true;
}

struct NameCase {
  std::string name;
  std::string cleaned;
};

void expect_cleaned(const std::vector<NameCase>& cases) {
  for (const auto& c : cases) {
    const std::string cleaned = clean_file_name(c.name, "indirilen-dosya");
    EXPECT_EQ(cleaned, c.cleaned) << c.name;
    EXPECT_EQ(clean_file_name(cleaned, "indirilen-dosya"), cleaned) << "cleaned twice: " << c.name;
  }
}

TEST(CleanFileName, DropsControlsAndBidirectionalMarks) {
  expect_cleaned({
      // The override would show "fatura" + "exe.pdf": the name stays readable as what it is.
      {"fatura\u202Efdp.exe", "faturafdp.exe"},
      {"a\u202Ab\u202Bc\u202Cd\u202De.pdf", "abcde.pdf"},
      {"a\u2066b\u2067c\u2068d\u2069e.pdf", "abcde.pdf"},
      {"\u200Ea\u200Fb\u061Cc.pdf", "abc.pdf"},
      {"rapor\nson.pdf", "raporson.pdf"},
      {"rapor\r\n.pdf", "rapor.pdf"},
      {"a\tb\x01"
       "c\x1f\x7f.txt",
       "abc.txt"},
      {"a\u0080b\u0085c\u009F.pdf", "abc.pdf"},  // C1, U+0085 among them
      // Neighbours that are not controls stay: no-break space, Arabic letters,
      // the zero width joiner, the line separator.
      {"a\u00A0b.pdf", "a\u00A0b.pdf"},
      {"\u0641\u0627\u062A\u0648\u0631\u0629.pdf", "\u0641\u0627\u062A\u0648\u0631\u0629.pdf"},
      {"a\u200Db\u2028c.pdf", "a\u200Db\u2028c.pdf"},
      // A malformed byte is no character to drop; a C1 control written as a
      // lone Latin-1 byte is malformed UTF-8 and stays for the write to judge.
      {"a\x85"
       "b.pdf",
       "a\x85"
       "b.pdf"},
      // Taking a control out does not join broken pieces into an override.
      {"fatura\xe2\x80\x01\xae"
       "fdp.exe",
       "faturafdp.exe"},
      {"a\xe2\x01\x80\x02\xae"
       "b\xe2\x80\xe2\x80\x8f\xae.pdf",
       "ab.pdf"},
  });
  for (const std::string name : {"\u202E", "\n", "\x01\x02\x7f", "\u200E \u200F", "\u2066\t\u2069"})
    EXPECT_EQ(clean_file_name(name, "belge.pdf"), "belge.pdf") << name;
}

TEST(CleanFileName, TrailingDotsAndSpacesGo) {
  expect_cleaned({
      {"rapor.pdf.", "rapor.pdf"},
      {"rapor.pdf . .", "rapor.pdf"},
      {"rapor ", "rapor"},
      {"a.", "a"},
      {"a\u202E.", "a"},  // a dropped mark does not shelter the dot
      {"a.\n", "a"},
      {"  x  ", "  x"},  // leading spaces stay
      {"a. b", "a. b"},
  });
  for (const std::string name : {".", "..", "...", " . ", ". \u202E"})
    EXPECT_EQ(clean_file_name(name, "indirilen-dosya"), "indirilen-dosya") << name;
}

TEST(CleanFileName, WindowsDeviceNamesGetAnUnderscore) {
  std::vector<NameCase> cases;
  std::vector<std::string> devices = {"CON", "PRN", "AUX", "NUL"};
  for (int n = 1; n <= 9; ++n) {
    devices.push_back("COM" + std::to_string(n));
    devices.push_back("LPT" + std::to_string(n));
  }
  for (const std::string& device : devices) {
    std::string lower = device;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string mixed = lower.substr(0, 1) + device.substr(1);
    cases.push_back({device, device + "_"});
    cases.push_back({lower + ".pdf", lower + "_.pdf"});
    cases.push_back({mixed + ".tar.gz", mixed + "_.tar.gz"});
    cases.push_back({device + " .txt", device + "_ .txt"});
    cases.push_back({device + "  ..pdf", device + "_  ..pdf"});
    cases.push_back({device + ". .", device + "_"});
    cases.push_back({device + "\u202E.pdf", device + "_.pdf"});
  }
  // Windows takes the superscript digits for digits in these names.
  cases.push_back({"COM\u00B9", "COM\u00B9_"});
  cases.push_back({"lpt\u00B2.pdf", "lpt\u00B2_.pdf"});
  cases.push_back({"Com\u00B3 .txt", "Com\u00B3_ .txt"});
  // Not devices.
  for (const std::string name : {"CONSOLE.pdf", "COM10", "LPT0.pdf", "COM", "xCON", "NULL.txt", " CON", "CON-1.pdf",
                                 "COM\u00B4", "con_.pdf", "prn2.pdf", "AUX (2).pdf"})
    cases.push_back({name, name});
  expect_cleaned(cases);
}

TEST(CleanFileName, LongNamesAreShortenedToTheLimitKeepingTheExtension) {
  const auto repeat = [](std::string_view part, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += part;
    return text;
  };
  expect_cleaned({
      {repeat("a", 300) + ".pdf", repeat("a", 251) + ".pdf"},
      {repeat("a", 300), repeat("a", 255)},
      {repeat("a", 251) + ".pdf", repeat("a", 251) + ".pdf"},  // at the limit: as it is
      // Two-byte letters: 125 of them leave 250 bytes, a 126th would split.
      {repeat("ş", 150) + ".pdf", repeat("ş", 125) + ".pdf"},
      {repeat("ş", 150), repeat("ş", 127)},
      {"x" + repeat("ğ", 150), "x" + repeat("ğ", 127)},
      {repeat("€", 100) + ".pdf", repeat("€", 83) + ".pdf"},
      {"a" + repeat("😀", 80), "a" + repeat("😀", 63)},
      {"İ" + repeat("ı", 200) + ".xlsx", "İ" + repeat("ı", 124) + ".xlsx"},
      // After a "." that is more of a sentence than a type, the end goes.
      {"a." + repeat("b", 300), "a." + repeat("b", 253)},
      // The cut leaves no dot or space at the end.
      {"a" + repeat(" ", 300) + "b", "a"},
      // Spaces before a kept extension are no end of the name.
      {"a" + repeat(" ", 250) + "b.pdf", "a" + repeat(" ", 250) + ".pdf"},
      // A device name stays marked however long the rest.
      {"CON." + repeat("x", 300) + ".pdf", "CON_." + repeat("x", 246) + ".pdf"},
      // A cut that leaves the device word alone marks it then.
      {"AUX" + repeat(" ", 300) + "b", "AUX_"},
      {"nul" + repeat(" ", 260) + "x.pdf", "nul_" + repeat(" ", 247) + ".pdf"},
  });
  for (const std::string& name : {repeat("ş", 150) + ".pdf", repeat("😀", 80), "a." + repeat("b", 300)}) {
    const std::string cleaned = clean_file_name(name, "indirilen-dosya");
    EXPECT_LE(cleaned.size(), max_file_name_bytes);
    EXPECT_TRUE(well_formed(cleaned)) << cleaned;
  }
  EXPECT_EQ(clean_file_name("." + repeat(" ", 300) + "x", "indirilen-dosya"), "indirilen-dosya");
}

TEST(StemAndExtension, SplitsAtTheLastDotButNotAFirstOne) {
  struct Case {
    std::string name, stem, extension;
  };
  const std::vector<Case> cases = {
      {"belge.pdf", "belge", ".pdf"},
      {"indirilen-dosya", "indirilen-dosya", ""},
      {".X", ".X", ""},
      {"a.b.c", "a.b", ".c"},
      {"a.", "a", "."},
      {"..", ".", "."},
      {".gizli.txt", ".gizli", ".txt"},
      {"", "", ""},
      {"arşiv.tar.gz", "arşiv.tar", ".gz"},
  };
  for (const auto& c : cases) {
    const auto parts = split_stem_extension(c.name);
    EXPECT_EQ(parts.stem, c.stem) << c.name;
    EXPECT_EQ(parts.extension, c.extension) << c.name;
  }
}

TEST(NumberedFileName, PutsTheNumberBeforeTheExtension) {
  EXPECT_EQ(numbered_file_name("belge.pdf", 2), "belge (2).pdf");
  EXPECT_EQ(numbered_file_name("belge.pdf", 999), "belge (999).pdf");
  EXPECT_EQ(numbered_file_name("indirilen-dosya", 2), "indirilen-dosya (2)");
  EXPECT_EQ(numbered_file_name(".X", 2), ".X (2)");
  EXPECT_EQ(numbered_file_name("a.b.c", 2), "a.b (2).c");
  EXPECT_EQ(numbered_file_name("a.", 2), "a (2).");
}

TEST(NumberedFileName, TheNumberStillFitsAtTheLimit) {
  const std::string full = std::string(251, 'a') + ".pdf";  // 255 bytes
  ASSERT_EQ(clean_file_name(full, "indirilen-dosya"), full);
  EXPECT_EQ(numbered_file_name(full, 2), std::string(247, 'a') + " (2).pdf");
  EXPECT_EQ(numbered_file_name(full, 999), std::string(245, 'a') + " (999).pdf");
  EXPECT_EQ(numbered_file_name(std::string(255, 'a'), 42), std::string(250, 'a') + " (42)");
  EXPECT_EQ(last_resort_file_name(full, 4321), std::string(246, 'a') + "-4321.pdf");
  EXPECT_EQ(last_resort_file_name(full, 4294967295ul), std::string(240, 'a') + "-4294967295.pdf");

  // The stem is cut between characters: 123 "ş" are 246 bytes, a 124th would
  // need 248 of the 247 that " (2).pdf" leaves.
  std::string turkish;
  for (int i = 0; i < 125; ++i) turkish += "ş";
  turkish += "a.pdf";  // 255 bytes
  std::string expected;
  for (int i = 0; i < 123; ++i) expected += "ş";
  EXPECT_EQ(numbered_file_name(turkish, 2), expected + " (2).pdf");

  // A long "extension" makes room itself, ending neither in a dot nor a space.
  const std::string sentence = "a." + std::string(253, 'b');
  EXPECT_EQ(numbered_file_name(sentence, 2), "a (2)." + std::string(249, 'b'));
  EXPECT_EQ(numbered_file_name("a.bcd" + std::string(249, ' ') + "e", 2), "a (2).bcd");

  for (unsigned n : {2u, 10u, 100u, 999u}) {
    EXPECT_LE(numbered_file_name(full, n).size(), max_file_name_bytes) << n;
    EXPECT_LE(numbered_file_name(turkish, n).size(), max_file_name_bytes) << n;
    EXPECT_TRUE(well_formed(numbered_file_name(turkish, n))) << n;
  }
}

TEST(LastResortFileName, PutsTheProcessIdBeforeTheExtension) {
  EXPECT_EQ(last_resort_file_name("belge.pdf", 4321), "belge-4321.pdf");
  EXPECT_EQ(last_resort_file_name("indirilen-dosya", 7), "indirilen-dosya-7");
  EXPECT_EQ(last_resort_file_name(".X", 7), ".X-7");
  EXPECT_EQ(last_resort_file_name("a.", 7), "a-7.");
}

}  // namespace
}  // namespace pelikent::commands
