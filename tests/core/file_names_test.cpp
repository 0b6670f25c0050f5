/*
 * Checks how arbitrary text becomes a single file name and how variants of that name are formed.
 * Cleaning swaps path characters for dashes and takes the caller's fallback when nothing but white
 * space is there. The split into stem and extension sets where a number or a process id goes, so
 * awkward names such as ".X" and "a." recur in the tables for the split and for both variants.
 * Names are handled as UTF-8 bytes, and the tests share no state.
 */
#include "core/commands/file_names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelikent::commands {
namespace {

// Slash, backslash, colon and NUL each become one dash, and neighbours are not merged: the colon
// and backslash in "C:\Windows" give "C--Windows". The NUL case passes its length, since a plain
// literal would end at "a".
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
      {"<a>|\"*\x01\x1f.txt", "<a>|\"*\x01\x1f.txt"},
      {"  x  ", "  x  "},
      {"Fatura Ekim 2026.PDF", "Fatura Ekim 2026.PDF"},
      {"İndirme-çğüşöı.pdf", "İndirme-çğüşöı.pdf"},
      {".", "."},
      {"a.", "a."},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_file_name(c.name, "indirilen-dosya"), c.cleaned) << c.name;
}

// A name is blank when it is empty or all Unicode White_Space, so the multi-byte spaces must be
// recognised as well as the ASCII ones.
TEST(CleanFileName, BlankNamesTakeTheFallback) {
  const std::vector<std::string> blanks = {
      "",
      " ",
      " \t \t",
      "\n\r\v\f",
      "\xc2\x85\xc2\xa0",                  // U+0085, U+00A0
      "\xe1\x9a\x80\xe2\x80\x80\xe2\x80\x8a",  // U+1680, U+2000, U+200A
      "\xe2\x80\xa8\xe2\x80\xa9\xe2\x80\xaf",  // U+2028, U+2029, U+202F
      "\xe2\x81\x9f\xe3\x80\x80",          // U+205F, U+3000
  };
  for (const auto& name : blanks) EXPECT_EQ(clean_file_name(name, "indirilen-dosya"), "indirilen-dosya") << name;
  // A second fallback shows that the result comes from the argument, not from a built-in name.
  EXPECT_EQ(clean_file_name(" \t", "belge.pdf"), "belge.pdf");
}

TEST(CleanFileName, CharactersThatLookBlankButAreNotWhiteSpace) {
  // U+200B (zero width space) and U+FEFF are not White_Space; a lone
  // continuation byte is not either; "/" made "-" is a character.
  // An overlong form of the space is malformed, not a space.
  for (const std::string name : {"\xe2\x80\x8b", "\xef\xbb\xbf", "\x80", " / ", "\xc0\xa0", "\xe0\x80\xa0"})
    EXPECT_NE(clean_file_name(name, "indirilen-dosya"), "indirilen-dosya") << name;
  EXPECT_EQ(clean_file_name(" / ", "indirilen-dosya"), " - ");
}

// A dot at index 0 does not start an extension, but a later one does, even with nothing after it:
// ".." splits at index 1 into "." and ".". In each row stem plus extension gives back the name.
TEST(StemAndExtension, SplitsAtTheLastDotButNotAFirstOne) {
  struct Case {
    std::string name, stem, extension;
  };
  const std::vector<Case> cases = {
      {"belge.pdf", "belge", ".pdf"},   {"indirilen-dosya", "indirilen-dosya", ""},
      {".X", ".X", ""},                 {"a.b.c", "a.b", ".c"},
      {"a.", "a", "."},                 {"..", ".", "."},
      {".gizli.txt", ".gizli", ".txt"}, {"", "", ""},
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

TEST(LastResortFileName, PutsTheProcessIdBeforeTheExtension) {
  EXPECT_EQ(last_resort_file_name("belge.pdf", 4321), "belge-4321.pdf");
  EXPECT_EQ(last_resort_file_name("indirilen-dosya", 7), "indirilen-dosya-7");
  EXPECT_EQ(last_resort_file_name(".X", 7), ".X-7");
  EXPECT_EQ(last_resort_file_name("a.", 7), "a-7.");
}

}  // namespace
}  // namespace pelikent::commands
