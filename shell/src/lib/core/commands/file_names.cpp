#include "core/commands/file_names.hpp"

#include <array>

#include "codecs/utf8.hpp"

namespace pelikent::commands {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Controls a file manager shows as nothing, or as a line break, and the
// marks that reorder what follows them: "fatura\u202Efdp.exe" would read as
// a PDF.
bool is_dropped(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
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

// Malformed bytes are kept one by one: they are not characters that could
// be dropped, and the write reports them if the file system refuses them.
std::size_t unit_length(std::string_view text, std::size_t at) {
  const auto scalar = codecs::utf8::read_scalar(text, at);
  return scalar.length == 0 ? 1 : scalar.length;
}

// Taking a character out can join the malformed bytes around it into one
// ("\xE2\x80", a control, "\xAE" make U+202E), so the kept text's end is
// checked again after every piece.
std::string without_dropped(std::string_view name) {
  std::string kept;
  kept.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const auto scalar = codecs::utf8::read_scalar(name, i);
    const std::size_t length = scalar.length == 0 ? 1 : scalar.length;
    if (scalar.length == 0 || !is_dropped(scalar.value)) {
      kept.append(name.substr(i, length));
      for (std::size_t k = 2; k <= 4 && k <= kept.size(); ++k) {
        const auto joined = codecs::utf8::read_scalar(kept, kept.size() - k);
        if (joined.length == k && is_dropped(joined.value)) {
          kept.resize(kept.size() - k);
          break;
        }
      }
    }
    i += length;
  }
  return kept;
}

// Windows drops them from a name's end, so the file would land under
// another name than the one reported.
void strip_trailing_dots_and_spaces(std::string& name) {
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
}

// The longest start of text of at most max bytes that ends between two
// characters.
std::string_view cut(std::string_view text, std::size_t max) {
  if (text.size() <= max) return text;
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t next = end + unit_length(text, end);
    if (next > max) break;
    end = next;
  }
  return text.substr(0, end);
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equals_upper(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (ascii_upper(text[i]) != upper[i]) return false;
  return true;
}

// The length of the device word that opens a name Windows takes for a
// device ("CON", "nul.pdf", "Com1 .txt", "LPT²"), 0 for any other name.
// Windows looks at the part before the first "." without its trailing
// spaces, whatever the case, and counts ¹, ² and ³ as digits there.
std::size_t device_word_length(std::string_view name) {
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  for (const std::string_view device : {"CON", "PRN", "AUX", "NUL"})
    if (equals_upper(base, device)) return base.size();
  if (base.size() < 4) return 0;
  const std::string_view word = base.substr(0, 3);
  if (!equals_upper(word, "COM") && !equals_upper(word, "LPT")) return 0;
  const std::string_view number = base.substr(3);
  if (number.size() == 1 && number[0] >= '1' && number[0] <= '9') return base.size();
  for (const std::string_view superscript : {"\xc2\xb9", "\xc2\xb2", "\xc2\xb3"})
    if (number == superscript) return base.size();
  return 0;
}

// Past this an "extension" is more likely a sentence with a dot in it than
// a file type, and keeping it would leave a long name little of its stem.
constexpr std::size_t longest_kept_extension = 32;

// stem + addition + extension in at most max bytes: the stem is
// shortened first, so the extension (and with it the file's type) stays;
// an extension too long to be a type is shortened instead. A cut that ends
// the name loses the dots and spaces before it.
std::string fitted(std::string_view stem, std::string_view addition, std::string_view extension, std::size_t max) {
  std::string name;
  if (stem.size() + addition.size() + extension.size() <= max) {
    name.append(stem).append(addition).append(extension);
    return name;
  }
  if (extension.size() <= longest_kept_extension) {
    name.append(cut(stem, max - addition.size() - extension.size()));
    name.append(addition).append(extension);
  } else {
    name.append(cut(stem, max - addition.size())).append(addition);
    name.append(cut(extension, max - name.size()));
  }
  strip_trailing_dots_and_spaces(name);
  return name;
}

}  // namespace

std::string clean_file_name(std::string_view name, std::string_view fallback, std::size_t max_bytes) {
  // The four replaced characters are ASCII, and ASCII bytes never occur
  // inside a UTF-8 sequence, so a byte-wise pass is a per-character pass.
  std::string replaced(name);
  for (char& c : replaced)
    if (c == '/' || c == ':' || c == '\\' || c == '\0') c = '-';
  std::string cleaned = without_dropped(replaced);
  strip_trailing_dots_and_spaces(cleaned);
  if (is_blank(cleaned)) return std::string(fallback);
  // Before shortening: "_" right after the device word keeps every later
  // cut from making a device name again.
  if (const std::size_t device = device_word_length(cleaned)) cleaned.insert(device, "_");
  if (cleaned.size() > max_bytes) {
    const auto [stem, extension] = split_stem_extension(cleaned);
    cleaned = fitted(stem, {}, extension, max_bytes);
    // Only spaces and dots were left where the name was cut.
    if (is_blank(cleaned)) return std::string(fallback);
    // Or a device word alone ("AUX" and a long run of spaces): the cut took
    // what kept it from being one, so it is marked now, and cut again where
    // the mark made it too long (the mark stays: the cut takes the end).
    if (const std::size_t device = device_word_length(cleaned)) {
      cleaned.insert(device, "_");
      if (cleaned.size() > max_bytes) {
        const auto [marked_stem, marked_extension] = split_stem_extension(cleaned);
        cleaned = fitted(marked_stem, {}, marked_extension, max_bytes);
      }
    }
  }
  return cleaned;
}

StemAndExtension split_stem_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {name, {}};
  return {name.substr(0, dot), name.substr(dot)};
}

std::string numbered_file_name(std::string_view name, unsigned n, std::size_t max_bytes) {
  const auto [stem, extension] = split_stem_extension(name);
  return fitted(stem, " (" + std::to_string(n) + ")", extension, max_bytes);
}

std::string last_resort_file_name(std::string_view name, unsigned long process_id, std::size_t max_bytes) {
  const auto [stem, extension] = split_stem_extension(name);
  return fitted(stem, "-" + std::to_string(process_id), extension, max_bytes);
}

}  // namespace pelikent::commands
