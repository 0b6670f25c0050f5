#include "core/permissions/patterns.hpp"

#include <string>

namespace pelikent::permissions {

namespace {

// Iterative glob match; "?" is a wildcard only when the caller says so
// (in addresses it is the query separator).
bool glob(std::string_view pattern, std::string_view text, bool question_mark_is_wild) {
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() &&
               (pattern[p] == text[t] || (question_mark_is_wild && pattern[p] == '?'))) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Lower-cases scheme and authority and gives a hierarchical address without
// a path its root path, so "https://Host" and "https://host/" compare equal.
// An authority holding a wildcard is left as it stands: "http://*" means
// every http address.
std::string normalized(std::string_view address) {
  std::string out(address);
  std::size_t separator = out.find("://");
  std::size_t authority_end = separator == std::string::npos ? out.find(':') : separator + 3;
  if (authority_end == std::string::npos) return out;
  if (separator != std::string::npos) {
    std::size_t path = out.find_first_of("/?#", authority_end);
    authority_end = path == std::string::npos ? out.size() : path;
    bool wild = out.find('*', separator + 3) < authority_end;
    if (!wild && (path == std::string::npos || out[path] != '/')) out.insert(authority_end, "/");
  }
  for (std::size_t i = 0; i < authority_end; ++i)
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
  return out;
}

}  // namespace

bool address_matches(std::string_view pattern, std::string_view address) {
  return glob(normalized(pattern), normalized(address), false);
}

bool label_matches(std::string_view pattern, std::string_view label) {
  return glob(pattern, label, true);
}

}  // namespace pelikent::permissions
