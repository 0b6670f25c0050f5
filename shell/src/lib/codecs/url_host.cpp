#include "codecs/url_host.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "codecs/ascii.hpp"

namespace pelikent::url_detail {
namespace {

using platform::failure;
using platform::Result;

constexpr std::string_view invalid_ipv4 = "geçersiz IPv4 adresi";
constexpr std::string_view invalid_ipv6 = "geçersiz IPv6 adresi";
constexpr std::string_view invalid_host_character = "sunucu adında geçersiz karakter";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr bool needs_encoding(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7e) return true;  // the C0 control set, shared by all
  switch (set) {
    case EncodeSet::c0_control: return false;
    case EncodeSet::fragment: return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::query: return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::special_query: return needs_encoding(c, EncodeSet::query) || c == '\'';
    case EncodeSet::path: return needs_encoding(c, EncodeSet::query) || c == '?' || c == '`' || c == '{' || c == '}';
    case EncodeSet::userinfo:
      return needs_encoding(c, EncodeSet::path) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
             (c >= '[' && c <= '^') || c == '|';
  }
  return true;
}

// One table per set, so encoding a long address costs a look-up per byte.
using EncodeTable = std::array<bool, 256>;
constexpr EncodeTable encode_table(EncodeSet set) {
  EncodeTable table{};
  for (int c = 0; c < 256; ++c) table[c] = needs_encoding(static_cast<unsigned char>(c), set);
  return table;
}
constexpr std::array<EncodeTable, 6> encode_tables = {
    encode_table(EncodeSet::c0_control),    encode_table(EncodeSet::fragment), encode_table(EncodeSet::query),
    encode_table(EncodeSet::special_query), encode_table(EncodeSet::path),     encode_table(EncodeSet::userinfo)};

bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|': return true;
    default: return false;
  }
}

bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c < 0x20 || c == '%' || c == 0x7f;
}

std::vector<std::string_view> split_dots(std::string_view input) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto dot = input.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(input.substr(start));
      return parts;
    }
    parts.push_back(input.substr(start, dot - start));
    start = dot + 1;
  }
}

// One dotted part: decimal, "0x" hexadecimal or leading-zero octal. Values
// are capped just above 2^32, which is already too large for any part.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    radix = 16;
    input.remove_prefix(2);
  } else if (input.size() >= 2 && input[0] == '0') {
    radix = 8;
    input.remove_prefix(1);
  }
  constexpr std::uint64_t cap = (std::uint64_t{1} << 32) + 1;
  std::uint64_t value = 0;
  for (const char c : input) {
    const int digit = hex_digit_value(c);
    if (digit < 0 || digit >= radix) return std::nullopt;
    value = value * radix + digit;
    if (value > cap) value = cap;
  }
  return value;
}

bool ends_in_a_number(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const auto last = parts.back();
  if (!last.empty()) {
    bool all_digits = true;
    for (const char c : last) all_digits = all_digits && is_digit(c);
    if (all_digits) return true;
  }
  return parse_ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view input) {
  auto parts = split_dots(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return failure(std::string(invalid_ipv4));
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) return failure(std::string(invalid_ipv4));
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return failure(std::string(invalid_ipv4));
  }
  const std::size_t n = numbers.size();
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - n)))) return failure(std::string(invalid_ipv4));
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < n; ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xff);
    if (shift != 0) out += '.';
  }
  return out;
}

Result<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const auto at = [&](std::size_t i) -> int { return i < input.size() ? input[i] : -1; };
  const auto fail = [] { return failure(std::string(invalid_ipv6)); };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return fail();
    p += 2;
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return fail();
    if (at(p) == ':') {
      if (compress) return fail();
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && at(p) != -1 && hex_digit_value(static_cast<char>(at(p))) >= 0) {
      value = value * 16 + hex_digit_value(static_cast<char>(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0) return fail();
      p -= length;
      if (piece > 6) return fail();
      int numbers_seen = 0;
      while (at(p) != -1) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return fail();
          }
        }
        if (at(p) == -1 || !is_digit(static_cast<char>(at(p)))) return fail();
        while (at(p) != -1 && is_digit(static_cast<char>(at(p)))) {
          const unsigned number = static_cast<unsigned>(at(p) - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return fail();
          } else {
            *ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return fail();
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return fail();
      break;
    }
    if (at(p) == ':') {
      ++p;
      if (at(p) == -1) return fail();
    } else if (at(p) != -1) {
      return fail();
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return fail();
  }
  return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // Compress the first longest run of two or more zero pieces.
  std::optional<std::size_t> compress;
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) {
      best_length = j - i;
      compress = i;
    }
    i = j;
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore_zero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (compress == i) {
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    std::string hex;
    for (unsigned v = address[i];; v /= 16) {
      hex.insert(hex.begin(), digits[v % 16]);
      if (v < 16) break;
    }
    out += hex;
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

Result<std::string> parse_opaque_host(std::string_view input) {
  for (const char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) {
      return failure(std::string(invalid_host_character));
    }
  }
  std::string out;
  percent_encode_into(out, input, EncodeSet::c0_control);
  return out;
}

}  // namespace

void percent_encode_into(std::string& out, std::string_view input, EncodeSet set) {
  static constexpr char digits[] = "0123456789ABCDEF";
  // Addresses can be long (data: pages): copy the runs that need no
  // encoding in one piece.
  const auto& table = encode_tables[static_cast<std::size_t>(set)];
  out.reserve(out.size() + input.size());
  std::size_t run = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const auto byte = static_cast<unsigned char>(input[i]);
    if (!table[byte]) continue;
    out.append(input, run, i - run);
    const char escaped[3] = {'%', digits[byte >> 4], digits[byte & 0x0f]};
    out.append(escaped, 3);
    run = i + 1;
  }
  out.append(input, run, input.size() - run);
}

Result<std::string> parse_host(std::string_view input, bool special) {
  if (input.starts_with('[')) {
    if (!input.ends_with(']')) return failure(std::string(invalid_ipv6));
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return failure(address.error());
    return serialize_ipv6(*address);
  }
  if (!special) return parse_opaque_host(input);

  std::string domain = percent_decode(input);
  for (char& c : domain) {
    const auto byte = static_cast<unsigned char>(c);
    // The engine hands over internationalised names in their ASCII form;
    // a raw non-ASCII name would need IDNA, which this parser does not do.
    if (byte > 0x7f) return failure("uluslararası sunucu adı desteklenmiyor");
    if (is_forbidden_domain_code_point(byte)) return failure(std::string(invalid_host_character));
    c = ascii_lower(c);
  }
  if (domain.empty()) return failure("sunucu adı eksik");
  if (ends_in_a_number(domain)) return parse_ipv4(domain);
  return domain;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '%' && i + 2 < input.size() && hex_digit_value(input[i + 1]) >= 0 &&
        hex_digit_value(input[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_digit_value(input[i + 1]) * 16 + hex_digit_value(input[i + 2])));
      i += 2;
    } else {
      out.push_back(input[i]);
    }
  }
  return out;
}

}  // namespace pelikent::url_detail
