// Names under which page-supplied and web-view files are stored.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pelikent::commands {

// The longest name, in bytes of UTF-8, that the common file systems take
// (Windows counts UTF-16 units, of which such a name never has more).
inline constexpr std::size_t max_file_name_bytes = 255;

// A web view writes a download beside its name first, under the name and a
// suffix (".wkdownload" for WebKitGTK, ".crdownload" for Chromium's engine),
// so the names it is given leave room for that.
inline constexpr std::size_t max_web_view_download_name_bytes = max_file_name_bytes - 11;

// Makes a page's or a server's name a single path component that shows and
// stays what it is, the same on every system (files saved here end up on
// Windows shares):
// - "/", ":", the backslash and U+0000 become "-";
// - the other controls (C0, DEL, C1) and the bidirectional marks and
//   overrides (U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069) go;
// - dots and spaces at the end go (Windows drops them itself);
// - a name that is then empty or white space only (Unicode White_Space)
//   gives the fallback;
// - a Windows device name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, also
//   with the digits ¹ ² ³, any case, with or without an extension) gets "_"
//   after it: CON.pdf -> CON_.pdf;
// - a name longer than max_bytes loses the end of its stem and
//   keeps its extension (an "extension" too long to be a type is cut
//   instead), never in the middle of a character.
// Everything else is kept as it is, so a name the file system refuses
// (malformed UTF-8, "?" on Windows) makes the later write fail visibly.
std::string clean_file_name(std::string_view name, std::string_view fallback,
                            std::size_t max_bytes = max_file_name_bytes);

// belge.pdf -> "belge" + ".pdf". A "." in the first place does not start an
// extension (.X has none); a final "." is one (a. -> "a" + ".").
struct StemAndExtension {
  std::string_view stem;
  std::string_view extension;
};
StemAndExtension split_stem_extension(std::string_view name);

// "belge (2).pdf" for n = 2. The number always fits: the stem of a long
// name is shortened to leave it room within max_file_name_bytes.
std::string numbered_file_name(std::string_view name, unsigned n, std::size_t max_bytes = max_file_name_bytes);

// "belge-1234.pdf": the name used when every numbered one is taken; made to
// fit like a numbered name.
std::string last_resort_file_name(std::string_view name, unsigned long process_id,
                                  std::size_t max_bytes = max_file_name_bytes);

}  // namespace pelikent::commands
