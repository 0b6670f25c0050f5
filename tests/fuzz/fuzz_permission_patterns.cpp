// The permission patterns on arbitrary pattern and text (split at the first
// newline): label globs agree with a plain reference matcher, and an address
// pattern without "*" matches the address it spells.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/url.hpp"
#include "core/permissions/patterns.hpp"

namespace {

// "*" any run, "?" one character, the rest literal: by dynamic programming.
bool reference_glob(std::string_view pattern, std::string_view text) {
  std::vector<char> row(text.size() + 1, 0), next(text.size() + 1, 0);
  row[0] = 1;
  for (std::size_t j = 1; j <= text.size(); ++j) row[j] = 0;
  for (const char p : pattern) {
    next.assign(text.size() + 1, 0);
    if (p == '*') {
      char any = 0;
      for (std::size_t j = 0; j <= text.size(); ++j) {
        any = static_cast<char>(any || row[j]);
        next[j] = any;
      }
    } else {
      for (std::size_t j = 1; j <= text.size(); ++j)
        next[j] = static_cast<char>(row[j - 1] && (p == '?' || p == text[j - 1]));
    }
    row.swap(next);
  }
  return row[text.size()] != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 512) return 0;  // the reference is quadratic
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find('\n');
  const std::string pattern = input.substr(0, cut);
  const std::string text = cut == std::string::npos ? std::string() : input.substr(cut + 1);

  if (pelikent::permissions::label_matches(pattern, text) != reference_glob(pattern, text)) std::abort();
  (void)pelikent::permissions::address_matches(pattern, text);

  if (pattern.find('*') == std::string::npos) {
    if (const auto url = pelikent::parse_url(pattern); url && (url->scheme == "https" || url->scheme == "http")) {
      const std::string address = url->serialize();
      if (!pelikent::permissions::address_matches(address, address)) std::abort();
    }
  }
  return 0;
}
