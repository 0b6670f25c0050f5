#include "core/permissions/patterns.hpp"

#include <string>

#include "codecs/ascii.hpp"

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
    } else if (p < pattern.size() && (pattern[p] == text[t] || (question_mark_is_wild && pattern[p] == '?'))) {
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

struct Parts {
  std::string head;  // scheme and, for hierarchical addresses, "://" and the authority
  std::string rest;  // path, query and fragment
  bool hierarchical = false;
};

// Splits after the authority, lower-cases scheme and authority, and gives a
// hierarchical address without a path its root path, so "https://Host" and
// "https://host/" compare equal.
Parts split(std::string_view text) {
  Parts parts;
  std::size_t separator = text.find("://");
  std::size_t colon = text.find(':');
  if (separator == std::string_view::npos || separator != colon) {
    std::size_t scheme_end = colon == std::string_view::npos ? 0 : colon;
    parts.head = ascii_lower(text.substr(0, scheme_end));
    parts.rest = std::string(text.substr(scheme_end));
    return parts;
  }
  parts.hierarchical = true;
  std::size_t authority_end = text.find_first_of("/?#", separator + 3);
  if (authority_end == std::string_view::npos) authority_end = text.size();
  parts.head = ascii_lower(text.substr(0, authority_end));
  parts.rest = std::string(text.substr(authority_end));
  if (parts.rest.empty() || parts.rest.front() != '/') parts.rest.insert(0, "/");
  return parts;
}

}  // namespace

bool address_matches(std::string_view pattern, std::string_view address) {
  Parts wanted = split(pattern);
  Parts given = split(address);
  if (wanted.hierarchical != given.hierarchical) return false;
  if (!wanted.hierarchical) return glob(wanted.head + wanted.rest, given.head + given.rest, false);
  // A wildcard authority with nothing after it ("http://*") stands for every
  // address of the scheme; otherwise a wildcard in the authority stays
  // inside the authority.
  bool open_ended =
      pattern.find_first_of("/?#", pattern.find("://") + 3) == std::string_view::npos && wanted.head.ends_with('*');
  if (!glob(wanted.head, given.head, false)) return false;
  return glob(open_ended ? std::string("*") : wanted.rest, given.rest, false);
}

bool label_matches(std::string_view pattern, std::string_view label) { return glob(pattern, label, true); }

}  // namespace pelikent::permissions
