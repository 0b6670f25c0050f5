// What the two readers of an argument record judge alike, written once: the
// whole-record reader (json_arguments.cpp) and the reader in parts
// (json_argument_stream.cpp) must accept and refuse the same records, with
// the same reasons, and the bytes that decide it are read here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "codecs/ascii.hpp"
#include "codecs/json_arguments.hpp"
#include "platform/platform.hpp"

namespace pelikent::codecs::json_reading {

// Deep enough for any argument record a page sends; keeps a hostile record
// from exhausting the stack.
inline constexpr std::size_t max_depth = 128;

// Keys in one record, over all its objects, and the bytes of one key as
// written between its quotes: a command's record has a few short keys, and
// every key is held while its object is read (to find one twice), so a
// record of a hundred thousand keys, or of a key of megabytes, is no
// command's and is refused as soon as the reader meets the key too many.
inline constexpr std::size_t most_keys = 1024;
inline constexpr std::size_t most_key_bytes = 1024;

// The keys of one object so far: a key is looked up in constant time, so a
// record's keys cost the reader no more than their bytes.
using KeySet = std::unordered_set<std::string>;

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The kind of value that `c` starts, or none when no value starts with it.
inline std::optional<JsonKind> kind_starting(char c) {
  switch (c) {
    case '{': return JsonKind::object;
    case '[': return JsonKind::array;
    case '"': return JsonKind::string;
    case 't':
    case 'f': return JsonKind::boolean;
    case 'n': return JsonKind::null;
    default: return c == '-' || (c >= '0' && c <= '9') ? std::optional(JsonKind::number) : std::nullopt;
  }
}

inline std::optional<std::uint32_t> hex4(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const int digit = hex_digit_value(text[i]);
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  return value;
}

// The character a two-byte escape (`\n`, `\"`, …) stands for, from the letter
// after its backslash; none for `u` and for letters that are no escape.
inline std::optional<char> simple_escape(char letter) {
  switch (letter) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return std::nullopt;
  }
}

struct UnicodeEscape {
  std::uint32_t scalar = 0;
  std::size_t length = 0;  // 6, or 12 for an escaped surrogate pair
};

// The `\uXXXX` escape whose backslash is at `at`, or none when its four hex
// digits are not there. A pair is taken whole; a lone surrogate
// (JSON.stringify writes one for a text cut inside a pair) stands for
// U+FFFD, as it has no UTF-8 form.
inline std::optional<UnicodeEscape> unicode_escape(std::string_view text, std::size_t at) {
  const auto unit = hex4(text, at + 2);
  if (!unit) return std::nullopt;
  UnicodeEscape escape{*unit, 6};
  if (escape.scalar >= 0xD800 && escape.scalar <= 0xDBFF) {
    const bool paired = at + 7 < text.size() && text[at + 6] == '\\' && text[at + 7] == 'u';
    const auto low = paired ? hex4(text, at + 8) : std::nullopt;
    if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
      escape.scalar = 0x10000 + ((escape.scalar - 0xD800) << 10) + (*low - 0xDC00);
      escape.length = 12;
    }
  }
  if (escape.scalar >= 0xD800 && escape.scalar <= 0xDFFF) escape.scalar = 0xFFFD;
  return escape;
}

// --- the reasons a record or a member is refused -------------------------------------

inline std::string at_offset(std::string_view what, std::size_t offset) {
  return std::string(what) + " at offset " + std::to_string(offset);
}

inline std::string too_many_keys(std::size_t offset) {
  return at_offset("more than " + std::to_string(most_keys) + " keys", offset);
}

// A key, or a bounded member's string, whose text passed its bound: at the
// offset of its opening quote.
inline std::string longer_than(std::string_view what, std::size_t most_bytes, std::size_t offset) {
  return at_offset(std::string(what) + " longer than " + std::to_string(most_bytes) + " bytes", offset);
}

// The bound of the top-level member `key`, if it has one.
inline std::optional<std::size_t> bound_of(std::span<const BoundedMember> bounded, std::string_view key) {
  for (const BoundedMember& member : bounded)
    if (member.key == key) return member.most_bytes;
  return std::nullopt;
}

inline const char* kind_name(JsonKind kind) {
  switch (kind) {
    case JsonKind::null: return "null";
    case JsonKind::boolean: return "boolean";
    case JsonKind::number: return "number";
    case JsonKind::string: return "string";
    case JsonKind::array: return "array";
    case JsonKind::object: return "object";
  }
  return "value";
}

// "invalid type: number, expected an object"
inline std::string invalid_type(JsonKind kind, std::string_view expected) {
  return std::string("invalid type: ") + kind_name(kind) + ", expected " + std::string(expected);
}

// Whether a top-level member (as found by its key, or none) is a string:
// "missing field", "invalid type: …, expected a string".
template <class Member>
platform::Result<> check_string_member(const Member* found) {
  if (!found) return platform::failure(std::string("missing field"));
  if (found->kind != JsonKind::string) return platform::failure(invalid_type(found->kind, "a string"));
  return {};
}

}  // namespace pelikent::codecs::json_reading
