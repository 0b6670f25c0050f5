#include "core/commands/file_names.hpp"

#include "codecs/utf8.hpp"

namespace pelikent::commands {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// A malformed byte is not white space, so such a name is kept rather than
// replaced by the fallback.
bool is_blank(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto scalar = codecs::utf8::read_scalar(text, i);
    if (scalar.length == 0 || !is_white_space(scalar.value)) return false;
    i += scalar.length;
  }
  return true;
}

}  // namespace

std::string clean_file_name(std::string_view name, std::string_view fallback) {
  // The four replaced characters are ASCII, and ASCII bytes never occur
  // inside a UTF-8 sequence, so a byte-wise pass is a per-character pass.
  std::string cleaned(name);
  for (char& c : cleaned)
    if (c == '/' || c == ':' || c == '\\' || c == '\0') c = '-';
  if (is_blank(cleaned)) return std::string(fallback);
  return cleaned;
}

StemAndExtension split_stem_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {name, {}};
  return {name.substr(0, dot), name.substr(dot)};
}

std::string numbered_file_name(std::string_view name, unsigned n) {
  const auto [stem, extension] = split_stem_extension(name);
  std::string numbered(stem);
  numbered += " (";
  numbered += std::to_string(n);
  numbered += ")";
  numbered += extension;
  return numbered;
}

std::string last_resort_file_name(std::string_view name, unsigned long process_id) {
  const auto [stem, extension] = split_stem_extension(name);
  std::string last(stem);
  last += "-";
  last += std::to_string(process_id);
  last += extension;
  return last;
}

}  // namespace pelikent::commands
