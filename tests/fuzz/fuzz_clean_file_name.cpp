// clean_file_name and the name splitting: whatever a page sends, no path
// character survives, a blank name gives the fallback, and nothing else
// changes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/commands/file_names.hpp"

namespace {

using namespace pelikent::commands;

bool is_path_character(char c) { return c == '/' || c == ':' || c == '\\' || c == '\0'; }

// White_Space in UTF-8, matched as byte sequences; anything else (including
// malformed bytes) is not blank.
bool is_blank(std::string_view s) {
  static constexpr std::string_view spaces[] = {
      "\t", "\n", "\v", "\f", "\r", " ", "\xc2\x85", "\xc2\xa0", "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81",
      "\xe2\x80\x82", "\xe2\x80\x83", "\xe2\x80\x84", "\xe2\x80\x85", "\xe2\x80\x86", "\xe2\x80\x87", "\xe2\x80\x88",
      "\xe2\x80\x89", "\xe2\x80\x8a", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80"};
  while (!s.empty()) {
    bool matched = false;
    for (const auto space : spaces) {
      if (s.starts_with(space)) {
        s.remove_prefix(space.size());
        matched = true;
        break;
      }
    }
    if (!matched) return false;
  }
  return true;
}

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view fallback = data[0] & 1 ? "belge.pdf" : "indirilen-dosya";
  const std::string_view name(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string cleaned = clean_file_name(name, fallback);

  for (const char c : cleaned) require(!is_path_character(c));
  std::string replaced(name);
  for (char& c : replaced)
    if (is_path_character(c)) c = '-';
  if (is_blank(replaced)) {
    require(cleaned == fallback);
  } else {
    require(cleaned == replaced);
  }

  const auto [stem, extension] = split_stem_extension(cleaned);
  require(std::string(stem) + std::string(extension) == cleaned);
  require(extension.empty() || (extension[0] == '.' && extension.find('.', 1) == std::string_view::npos));
  require(extension.empty() || !stem.empty());
  const std::string numbered = numbered_file_name(cleaned, 17);
  require(numbered == std::string(stem) + " (17)" + std::string(extension));
  for (const char c : numbered) require(!is_path_character(c));
  return 0;
}
