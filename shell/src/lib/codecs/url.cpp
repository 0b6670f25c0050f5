#include "codecs/url.hpp"

#include <algorithm>
#include <vector>

#include "codecs/ascii.hpp"
#include "codecs/url_host.hpp"

namespace pelikent {
namespace {

using platform::failure;
using platform::Result;
using url_detail::EncodeSet;
using url_detail::percent_encode_into;

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// Leading and trailing C0 controls and spaces go, tabs and line breaks
// anywhere go, as a browser's address parser does.
std::string clean_input(std::string_view raw) {
  std::size_t begin = 0;
  std::size_t end = raw.size();
  while (begin < end && static_cast<unsigned char>(raw[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(raw[end - 1]) <= 0x20) --end;
  const auto kept = raw.substr(begin, end - begin);
  const auto is_tab_or_newline = [](char c) { return c == '\t' || c == '\n' || c == '\r'; };
  if (std::none_of(kept.begin(), kept.end(), is_tab_or_newline)) return std::string(kept);
  std::string out;
  out.reserve(kept.size());
  for (const char c : kept) {
    if (!is_tab_or_newline(c)) out += c;
  }
  return out;
}

bool is_single_dot(std::string_view segment) { return segment == "." || ascii_lower(segment) == "%2e"; }

bool is_double_dot(std::string_view segment) {
  const auto s = ascii_lower(segment);
  return s == ".." || s == ".%2e" || s == "%2e." || s == "%2e%2e";
}

Result<std::optional<std::uint16_t>> parse_port(std::string_view text, std::string_view scheme) {
  if (text.empty()) return std::optional<std::uint16_t>();
  std::uint32_t value = 0;
  for (const char c : text) {
    if (!is_digit(c)) return failure("geçersiz bağlantı noktası");
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65535) return failure("geçersiz bağlantı noktası");
  }
  const auto port = static_cast<std::uint16_t>(value);
  if (default_port(scheme) == port) return std::optional<std::uint16_t>();
  return std::optional<std::uint16_t>(port);
}

Result<> parse_authority(Url& url, std::string_view authority, bool special) {
  std::string_view host_and_port = authority;
  const auto at = authority.rfind('@');
  const bool has_userinfo = at != std::string_view::npos;
  if (has_userinfo) {
    const auto userinfo = authority.substr(0, at);
    host_and_port = authority.substr(at + 1);
    const auto colon = userinfo.find(':');
    percent_encode_into(url.username, userinfo.substr(0, colon), EncodeSet::userinfo);
    if (colon != std::string_view::npos) {
      percent_encode_into(url.password, userinfo.substr(colon + 1), EncodeSet::userinfo);
    }
    if (host_and_port.empty()) return failure("sunucu adı eksik");
  }

  std::string_view host_part = host_and_port;
  std::optional<std::string_view> port_part;
  if (host_and_port.starts_with('[')) {
    const auto close = host_and_port.find(']');
    if (close == std::string_view::npos) return failure("geçersiz IPv6 adresi");
    host_part = host_and_port.substr(0, close + 1);
    const auto after = host_and_port.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return failure("sunucu adında geçersiz karakter");
      port_part = after.substr(1);
    }
  } else if (const auto colon = host_and_port.find(':'); colon != std::string_view::npos) {
    host_part = host_and_port.substr(0, colon);
    port_part = host_and_port.substr(colon + 1);
  }

  if (host_part.empty()) {
    if (special || has_userinfo || port_part) return failure("sunucu adı eksik");
    url.host = std::string();
  } else {
    auto host = url_detail::parse_host(host_part, special);
    if (!host) return failure(host.error());
    url.host = std::move(*host);
  }
  if (port_part) {
    auto port = parse_port(*port_part, url.scheme);
    if (!port) return failure(port.error());
    url.port = *port;
  }
  return {};
}

// A hierarchical path: "." and ".." segments resolved, unsafe bytes
// percent-encoded, backslashes counted as slashes for special schemes.
std::string parse_path(std::string_view input, bool special) {
  std::vector<std::string> segments;
  const auto is_separator = [special](char c) { return c == '/' || (special && c == '\\'); };
  if (input.empty()) {
    if (special) segments.emplace_back();
  } else {
    std::size_t i = is_separator(input.front()) ? 1 : 0;
    std::string buffer;
    for (;; ++i) {
      const bool end = i == input.size();
      if (end || is_separator(input[i])) {
        if (is_double_dot(buffer)) {
          if (!segments.empty()) segments.pop_back();
          if (end) segments.emplace_back();
        } else if (is_single_dot(buffer)) {
          if (end) segments.emplace_back();
        } else {
          segments.push_back(buffer);
        }
        buffer.clear();
        if (end) break;
        continue;
      }
      percent_encode_into(buffer, input.substr(i, 1), EncodeSet::path);
    }
  }
  std::string path;
  for (const auto& segment : segments) {
    path += '/';
    path += segment;
  }
  return path;
}

std::size_t find_first_of(std::string_view text, std::string_view chars) {
  const auto at = text.find_first_of(chars);
  return at == std::string_view::npos ? text.size() : at;
}

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

std::string Url::serialize() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += '@';
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  } else if (!opaque_path && path.starts_with("//")) {
    // Keeps "scheme:/.//x" from reading back as an authority.
    out += "/.";
  }
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

Result<Url> parse_url(std::string_view raw) {
  const std::string input = clean_input(raw);
  std::size_t colon = 0;
  if (input.empty() || !is_alpha(input.front())) return failure("şema eksik");
  while (colon < input.size() && (is_alpha(input[colon]) || is_digit(input[colon]) || input[colon] == '+' ||
                                  input[colon] == '-' || input[colon] == '.')) {
    ++colon;
  }
  if (colon == input.size() || input[colon] != ':') return failure("şema eksik");

  Url url;
  url.scheme = ascii_lower(std::string_view(input).substr(0, colon));
  const bool special = is_special_scheme(url.scheme);
  std::string_view rest = std::string_view(input).substr(colon + 1);

  if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment.emplace();
    percent_encode_into(*url.fragment, rest.substr(hash + 1), EncodeSet::fragment);
    rest = rest.substr(0, hash);
  }
  if (const auto question = rest.find('?'); question != std::string_view::npos) {
    url.query.emplace();
    percent_encode_into(*url.query, rest.substr(question + 1), special ? EncodeSet::special_query : EncodeSet::query);
    rest = rest.substr(0, question);
  }

  const auto is_slash = [special](char c) { return c == '/' || (special && c == '\\'); };
  if (url.scheme == "file") {
    url.host = std::string();
    if (rest.size() >= 2 && is_slash(rest[0]) && is_slash(rest[1])) {
      rest.remove_prefix(2);
      const auto end = find_first_of(rest, "/\\");
      if (end > 0) {
        auto host = url_detail::parse_host(rest.substr(0, end), true);
        if (!host) return failure(host.error());
        if (*host != "localhost") url.host = std::move(*host);
      }
      rest.remove_prefix(end);
    }
    url.path = parse_path(rest, true);
  } else if (special) {
    // "http:host", "http:/host" and "http:\\\\host" all name the host.
    while (!rest.empty() && is_slash(rest.front())) rest.remove_prefix(1);
    const auto end = find_first_of(rest, "/\\");
    if (auto done = parse_authority(url, rest.substr(0, end), true); !done) return failure(done.error());
    url.path = parse_path(rest.substr(end), true);
  } else if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const auto end = find_first_of(rest, "/");
    if (auto done = parse_authority(url, rest.substr(0, end), false); !done) return failure(done.error());
    url.path = parse_path(rest.substr(end), false);
  } else if (rest.starts_with('/')) {
    url.path = parse_path(rest, false);
  } else {
    url.opaque_path = true;
    percent_encode_into(url.path, rest, EncodeSet::c0_control);
  }
  return url;
}

OriginMatch match_origin(const Url& url, const Url& origin) {
  if (!url.host || url.host != origin.host) return OriginMatch::elsewhere;
  const bool exact =
      url.scheme == origin.scheme && url.port == origin.port && url.username.empty() && url.password.empty();
  return exact ? OriginMatch::exact : OriginMatch::imitation;
}

OriginMatch match_origin(std::string_view address, const Url& origin) {
  const Result<Url> url = parse_url(address);
  return url ? match_origin(*url, origin) : OriginMatch::elsewhere;
}

}  // namespace pelikent
