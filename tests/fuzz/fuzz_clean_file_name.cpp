// clean_file_name and the name splitting: whatever a page sends, the name is
// one path component without controls or bidirectional marks, at most 255
// bytes and never cut inside a character, names no Windows device, ends in
// no dot or space, and stays so when numbered; a blank name gives the
// fallback, and a name that needs none of this comes back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "codecs/utf8.hpp"
#include "core/commands/file_names.hpp"

namespace {

using namespace pelikent::commands;
namespace utf8 = pelikent::codecs::utf8;

bool is_path_character(char c) { return c == '/' || c == ':' || c == '\\' || c == '\0'; }

// White_Space in UTF-8, matched as byte sequences; anything else (including
// malformed bytes) is not blank.
bool is_blank(std::string_view s) {
  static constexpr std::string_view spaces[] = {
      "\t",           "\n",           "\v",           "\f",           "\r",           " ",
      "\xc2\x85",     "\xc2\xa0",     "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81", "\xe2\x80\x82",
      "\xe2\x80\x83", "\xe2\x80\x84", "\xe2\x80\x85", "\xe2\x80\x86", "\xe2\x80\x87", "\xe2\x80\x88",
      "\xe2\x80\x89", "\xe2\x80\x8a", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f",
      "\xe3\x80\x80"};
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

// Controls (C0, DEL, C1) and the bidirectional marks, found as code points;
// the code points of the name's well-formed sequences only.
bool has_control_or_mark(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto scalar = utf8::read_scalar(s, i);
    if (scalar.length == 0) {
      ++i;
      continue;
    }
    const char32_t c = scalar.value;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
        (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
      return true;
    i += scalar.length;
  }
  return false;
}

bool well_formed(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto scalar = utf8::read_scalar(s, i);
    if (scalar.length == 0) return false;
    i += scalar.length;
  }
  return true;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Windows's reading: the part before the first ".", its trailing spaces
// left out, in any case.
bool names_a_device(std::string_view name) {
  std::string base(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = upper(c);
  for (const char* device : {"CON", "PRN", "AUX", "NUL"})
    if (base == device) return true;
  if (base.size() < 4 || (base.substr(0, 3) != "COM" && base.substr(0, 3) != "LPT")) return false;
  const std::string number = base.substr(3);
  return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xc2\xb9" || number == "\xc2\xb2" ||
         number == "\xc2\xb3";
}

bool ends_in_dot_or_space(std::string_view s) { return !s.empty() && (s.back() == '.' || s.back() == ' '); }

// A name the file system and every reader take as it stands.
void require_sound(std::string_view name) {
  if (name.empty()) std::abort();
  for (const char c : name)
    if (is_path_character(c)) std::abort();
  if (has_control_or_mark(name) || name.size() > max_file_name_bytes || names_a_device(name) ||
      ends_in_dot_or_space(name))
    std::abort();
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

  // A cut never leaves half a character: well-formed stays well-formed.
  const bool whole_characters = well_formed(name);
  require_sound(cleaned);
  require(!whole_characters || well_formed(cleaned));
  require(clean_file_name(cleaned, fallback) == cleaned);

  std::string replaced(name);
  for (char& c : replaced)
    if (is_path_character(c)) c = '-';
  if (is_blank(replaced)) require(cleaned == fallback);
  // Nothing to take away, mark or shorten: the name is kept as it is.
  if (!is_blank(replaced) && !has_control_or_mark(replaced) && replaced.size() <= max_file_name_bytes &&
      !names_a_device(replaced) && !ends_in_dot_or_space(replaced))
    require(cleaned == replaced);
  // Characters are only taken away, never added, except the "_" of a device.
  if (cleaned != fallback) require(cleaned.size() <= replaced.size() + 1);

  const auto [stem, extension] = split_stem_extension(cleaned);
  require(std::string(stem) + std::string(extension) == cleaned);
  require(extension.empty() || (extension[0] == '.' && extension.find('.', 1) == std::string_view::npos));
  require(extension.empty() || !stem.empty());
  const std::string numbered = numbered_file_name(cleaned, 17);
  if (cleaned.size() + 5 <= max_file_name_bytes)
    require(numbered == std::string(stem) + " (17)" + std::string(extension));
  for (const unsigned n : {2u, 17u, 999u}) {
    const std::string other = numbered_file_name(cleaned, n);
    require_sound(other);
    require(!whole_characters || well_formed(other));
    require(other.find(" (" + std::to_string(n) + ")") != std::string::npos);
  }
  const std::string last = last_resort_file_name(cleaned, 4294967295ul);
  require_sound(last);
  require(!whole_characters || well_formed(last));
  return 0;
}
