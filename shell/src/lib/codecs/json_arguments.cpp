#include "codecs/json_arguments.hpp"

#include <algorithm>
#include <optional>

#include "codecs/json_reading.hpp"
#include "codecs/utf8.hpp"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace pelikent::codecs {
namespace {

using json_reading::at_offset;
using json_reading::max_depth;

// Skips plain string bytes (printable ASCII other than the quote and the
// backslash) from `at`; returns the first byte that needs a closer look.
// The `data` of a large save_download is one such run of a hundred
// megabytes, so this is the reader's hot loop.
std::size_t skip_plain_bytewise(std::string_view text, std::size_t at) {
  for (; at < text.size(); ++at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
  }
  return at;
}

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define PELIKENT_JSON_X86 1

// Signed compares: bytes of 0x80 and above count as "below space" too,
// which sends them to the UTF-8 check.
__attribute__((target("sse2"))) std::size_t skip_plain_sse2(std::string_view text, std::size_t at) {
  const char* p = text.data();
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  for (; at + 16 <= text.size(); at += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
                                         _mm_cmplt_epi8(chunk, space));
    if (const int mask = _mm_movemask_epi8(special)) return at + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  return skip_plain_bytewise(text, at);
}

__attribute__((target("avx2"))) inline __m256i special_avx2(__m256i chunk) {
  return _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(chunk, _mm256_set1_epi8('"')),
                                         _mm256_cmpeq_epi8(chunk, _mm256_set1_epi8('\\'))),
                         _mm256_cmpgt_epi8(_mm256_set1_epi8(0x20), chunk));
}

__attribute__((target("avx2"))) std::size_t skip_plain_avx2(std::string_view text, std::size_t at) {
  const char* p = text.data();
  const auto special = special_avx2;
  for (; at + 64 <= text.size(); at += 64) {
    const __m256i a = special(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at)));
    const __m256i b = special(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at + 32)));
    if (_mm256_testz_si256(_mm256_or_si256(a, b), _mm256_or_si256(a, b))) continue;
    if (const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(a)))
      return at + static_cast<std::size_t>(__builtin_ctz(mask));
    return at + 32 + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(_mm256_movemask_epi8(b))));
  }
  return skip_plain_sse2(text, at);
}
#endif

std::size_t skip_plain(std::string_view text, std::size_t at) {
#ifdef PELIKENT_JSON_X86
  static const auto chosen = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? skip_plain_avx2 : skip_plain_sse2;
  }();
  return chosen(text, at);
#else
  return skip_plain_bytewise(text, at);
#endif
}

}  // namespace

std::size_t skip_plain_string_bytes(std::string_view text, std::size_t at) { return skip_plain(text, at); }

namespace {

struct StringSpan {
  std::string_view content;
  bool escaped = false;
};

// A string's text may pass no bound but its own: `what` names it in the reason.
struct StringBound {
  const char* what = nullptr;
  std::size_t most_bytes = 0;
};

class Reader {
 public:
  Reader(std::string_view text, std::span<const BoundedMember> bounded) : text_(text), bounded_(bounded) {}

  platform::Result<void> fail(const char* what) const { return platform::failure(at_offset(what, pos_)); }

  void skip_space() {
    while (pos_ < text_.size() && json_reading::is_space(text_[pos_])) ++pos_;
  }
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }
  std::size_t pos() const { return pos_; }

  std::optional<JsonKind> kind_ahead() const {
    if (at_end()) return std::nullopt;
    return json_reading::kind_starting(peek());
  }

  // With a bound, the string fails as soon as its text passes it, as the
  // reader in parts does, before anything after that is looked at.
  platform::Result<StringSpan> string(std::optional<StringBound> bound = std::nullopt) {
    ++pos_;  // the opening quote
    const std::size_t start = pos_;
    bool escaped = false;
    const auto too_long = [&] { return bound && pos_ - start > bound->most_bytes; };
    const auto too_long_failure = [&] {
      return platform::failure(json_reading::longer_than(bound->what, bound->most_bytes, start - 1));
    };
    for (;;) {
      pos_ = skip_plain(text_, pos_);
      if (too_long()) return too_long_failure();
      if (at_end()) return platform::failure(at_offset("unterminated string", start - 1));
      const auto c = static_cast<unsigned char>(peek());
      if (c == '"') break;
      if (c == '\\') {
        escaped = true;
        if (auto ok = escape(); !ok) return std::unexpected(ok.error());
      } else if (c < 0x20) {
        return std::unexpected(fail("control character in string").error());
      } else {
        const std::size_t length = utf8::read_scalar(text_, pos_).length;
        if (length == 0) return std::unexpected(fail("invalid UTF-8 in string").error());
        pos_ += length;
      }
      if (too_long()) return too_long_failure();
    }
    StringSpan span{text_.substr(start, pos_ - start), escaped};
    ++pos_;  // the closing quote
    return span;
  }

  platform::Result<void> value(std::size_t depth) {
    const auto kind = kind_ahead();
    if (!kind) return fail("expected a value");
    switch (*kind) {
      case JsonKind::string: {
        auto s = string();
        if (!s) return std::unexpected(s.error());
        return {};
      }
      case JsonKind::number: return number();
      case JsonKind::boolean: return literal(peek() == 't' ? "true" : "false");
      case JsonKind::null: return literal("null");
      case JsonKind::array: return array(depth + 1);
      case JsonKind::object: return object(depth + 1, nullptr);
    }
    return fail("expected a value");
  }

  // Reads an object; with `members`, records the top-level members.
  platform::Result<void> object(std::size_t depth, std::vector<ArgumentRecord::Member>* members) {
    if (depth > max_depth) return fail("nesting too deep");
    ++pos_;  // "{"
    skip_space();
    if (!at_end() && peek() == '}') {
      ++pos_;
      return {};
    }
    // A key twice in one object is refused, in every object, as the
    // platform commands' reader refuses it: the record means one thing.
    json_reading::KeySet keys;
    for (;;) {
      if (at_end() || peek() != '"') return fail("expected a key");
      const std::size_t key_at = pos_;
      if (++keys_seen_ > json_reading::most_keys) return platform::failure(json_reading::too_many_keys(key_at));
      auto key = string(StringBound{"key", json_reading::most_key_bytes});
      if (!key) return std::unexpected(key.error());
      std::string name =
          key->escaped ? unescape_json_string(key->content).value_or(std::string()) : std::string(key->content);
      const std::optional<std::size_t> bound = members ? json_reading::bound_of(bounded_, name) : std::nullopt;
      if (!keys.insert(std::move(name)).second) {
        pos_ = key_at;
        return fail("duplicate key");
      }
      skip_space();
      if (at_end() || peek() != ':') return fail("expected `:`");
      ++pos_;
      skip_space();
      const auto kind = kind_ahead();
      if (members && kind == JsonKind::string) {
        auto s = bound ? string(StringBound{"string", *bound}) : string();
        if (!s) return std::unexpected(s.error());
        members->push_back(make_member(*key, JsonKind::string, *s));
      } else {
        if (auto ok = value(depth); !ok) return ok;
        if (members && kind) members->push_back(make_member(*key, *kind, {}));
      }
      skip_space();
      if (at_end()) return fail("expected `,` or `}`");
      if (peek() == '}') {
        ++pos_;
        return {};
      }
      if (peek() != ',') return fail("expected `,` or `}`");
      ++pos_;
      skip_space();
    }
  }

 private:
  ArgumentRecord::Member make_member(const StringSpan& key, JsonKind kind, const StringSpan& value) const {
    ArgumentRecord::Member member;
    member.key = key.escaped ? unescape_json_string(key.content).value_or(std::string()) : std::string(key.content);
    member.kind = kind;
    if (kind == JsonKind::string) {
      member.offset = static_cast<std::size_t>(value.content.data() - text_.data());
      member.length = value.content.size();
    }
    member.escaped = value.escaped;
    return member;
  }

  platform::Result<void> escape() {
    if (pos_ + 1 >= text_.size()) return fail("invalid escape");
    const char e = text_[pos_ + 1];
    if (json_reading::simple_escape(e)) {
      pos_ += 2;
      return {};
    }
    if (e != 'u') return fail("invalid escape");
    // A lone surrogate is read as U+FFFD when the string is decoded, as the
    // platform commands' reader does; a pair is taken whole.
    const auto unicode = json_reading::unicode_escape(text_, pos_);
    if (!unicode) return fail("invalid escape");
    pos_ += unicode->length;
    return {};
  }

  platform::Result<void> number() {
    const auto digit = [&] { return !at_end() && peek() >= '0' && peek() <= '9'; };
    if (peek() == '-') ++pos_;
    if (!digit()) return fail("invalid number");
    if (peek() == '0') {
      ++pos_;
    } else {
      while (digit()) ++pos_;
    }
    if (!at_end() && peek() == '.') {
      ++pos_;
      if (!digit()) return fail("invalid number");
      while (digit()) ++pos_;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      ++pos_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
      if (!digit()) return fail("invalid number");
      while (digit()) ++pos_;
    }
    return {};
  }

  platform::Result<void> literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return fail("expected a value");
    pos_ += word.size();
    return {};
  }

  platform::Result<void> array(std::size_t depth) {
    if (depth > max_depth) return fail("nesting too deep");
    ++pos_;  // "["
    skip_space();
    if (!at_end() && peek() == ']') {
      ++pos_;
      return {};
    }
    for (;;) {
      if (auto ok = value(depth); !ok) return ok;
      skip_space();
      if (at_end()) return fail("expected `,` or `]`");
      if (peek() == ']') {
        ++pos_;
        return {};
      }
      if (peek() != ',') return fail("expected `,` or `]`");
      ++pos_;
      skip_space();
    }
  }

  std::string_view text_;
  std::span<const BoundedMember> bounded_;
  std::size_t pos_ = 0;
  std::size_t keys_seen_ = 0;
};

}  // namespace

platform::Result<std::string> unescape_json_string(std::string_view content) {
  std::string out;
  out.reserve(content.size());
  for (std::size_t i = 0; i < content.size();) {
    const std::size_t next = content.find('\\', i);
    out.append(content.substr(i, next == std::string_view::npos ? std::string_view::npos : next - i));
    if (next == std::string_view::npos) break;
    i = next;
    if (i + 1 >= content.size()) return platform::failure(at_offset("invalid escape", i));
    const char e = content[i + 1];
    if (const auto simple = json_reading::simple_escape(e)) {
      out += *simple;
      i += 2;
      continue;
    }
    const auto unicode = e == 'u' ? json_reading::unicode_escape(content, i) : std::nullopt;
    if (!unicode) return platform::failure(at_offset("invalid escape", i));
    utf8::append_scalar(out, unicode->scalar);
    i += unicode->length;
  }
  return out;
}

platform::Result<ArgumentRecord> ArgumentRecord::read(std::string& json, std::span<const BoundedMember> bounded) {
  ArgumentRecord record;
  record.text_ = {json.data(), json.size()};
  Reader reader(json, bounded);
  reader.skip_space();
  if (reader.at_end()) return record;
  const auto kind = reader.kind_ahead();
  if (kind == JsonKind::null) {
    if (auto ok = reader.value(0); !ok) return std::unexpected(ok.error());
  } else if (kind == JsonKind::object) {
    if (auto ok = reader.object(0, &record.members_); !ok) return std::unexpected(ok.error());
  } else if (kind) {
    return platform::failure(json_reading::invalid_type(*kind, "an object"));
  } else {
    return std::unexpected(reader.fail("expected a value").error());
  }
  reader.skip_space();
  if (!reader.at_end()) return std::unexpected(reader.fail("trailing characters").error());
  return record;
}

platform::Result<JsonString> ArgumentRecord::string_member(std::string_view key) const {
  const Member* found = nullptr;
  for (const auto& member : members_) {
    if (member.key != key) continue;
    if (found) return platform::failure(std::string("duplicate field"));
    found = &member;
  }
  if (auto ok = json_reading::check_string_member(found); !ok) return std::unexpected(ok.error());
  const std::span<char> content = text_.subspan(found->offset, found->length);
  if (!found->escaped) return JsonString(content);
  auto decoded = unescape_json_string({content.data(), content.size()});
  if (!decoded) return std::unexpected(decoded.error());
  return JsonString(std::move(*decoded));
}

platform::Result<JsonString> string_argument(const platform::Result<ArgumentRecord>& record, std::string_view command,
                                             std::string_view key) {
  auto value = record ? record->string_member(key) : platform::Result<JsonString>(std::unexpected(record.error()));
  if (value) return value;
  return platform::failure(argument_error(command, key, value.error()));
}

std::string argument_error(std::string_view command, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

}  // namespace pelikent::codecs
