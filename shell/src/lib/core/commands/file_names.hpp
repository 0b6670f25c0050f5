// Names under which page-supplied and web-view files are stored.
#pragma once

#include <string>
#include <string_view>

namespace pelikent::commands {

// Makes a page's name a single path component: "/", ":", the backslash and
// U+0000 become "-"; a name that is empty or white space only (Unicode
// White_Space) gives the fallback. Everything else is kept as it is, so a
// name the file system refuses makes the later write fail visibly.
std::string clean_file_name(std::string_view name, std::string_view fallback);

// belge.pdf -> "belge" + ".pdf". A "." in the first place does not start an
// extension (.X has none); a final "." is one (a. -> "a" + ".").
struct StemAndExtension {
  std::string_view stem;
  std::string_view extension;
};
StemAndExtension split_stem_extension(std::string_view name);

// "belge (2).pdf" for n = 2.
std::string numbered_file_name(std::string_view name, unsigned n);

// "belge-1234.pdf": the name used when every numbered one is taken.
std::string last_resort_file_name(std::string_view name, unsigned long process_id);

}  // namespace pelikent::commands
