#include "codecs/json_argument_stream.hpp"

#include <algorithm>

#include "codecs/json_reading.hpp"
#include "codecs/utf8.hpp"

namespace pelikent::codecs {
namespace {

using json_reading::is_space;
using json_reading::kind_starting;
using json_reading::max_depth;

// The longest stretch a decision looks at: an escaped surrogate pair.
constexpr std::size_t longest_escape = 12;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

ArgumentStream::ArgumentStream(std::vector<BoundedMember> kept, std::string streamed, Sink sink)
    : kept_(std::move(kept)), streamed_key_(std::move(streamed)), sink_(std::move(sink)) {}

void ArgumentStream::fail(std::string what, std::size_t at) {
  if (!failure_) failure_ = json_reading::at_offset(what, at);
}

void ArgumentStream::fail_plain(std::string text) {
  if (!failure_) failure_ = std::move(text);
}

void ArgumentStream::feed(std::string& text) { run(text, false); }

void ArgumentStream::finish(std::string& text) { run(text, true); }

void ArgumentStream::run(std::string& text, bool final) {
  std::size_t at = 0;
  const std::size_t size = text.size();
  while (!failure_) {
    if (token_ == Token::string) {
      if (!string_step(text, at, final)) break;
      continue;
    }
    if (token_ == Token::number) {
      if (!number_step(text, at, final)) break;
      continue;
    }
    if (token_ == Token::literal) {
      if (!literal_step(text, at, final)) break;
      continue;
    }
    while (at < size && is_space(text[at])) ++at;
    if (at == size) {
      if (!final) break;
      // The end of the record where the state says what was missing.
      switch (expect_) {
        case Expect::top:
        case Expect::top_done: break;
        case Expect::value:
        case Expect::value_or_end: fail("expected a value", offset(at)); break;
        case Expect::key_or_end:
        case Expect::key: fail("expected a key", offset(at)); break;
        case Expect::colon: fail("expected `:`", offset(at)); break;
        case Expect::comma_or_end:
          fail(stack_.back().object ? "expected `,` or `}`" : "expected `,` or `]`", offset(at));
          break;
      }
      break;
    }
    structural(text[at], at);
  }
  if (failure_) at = size;  // nothing more is needed of it
  base_ += at;
  text.erase(0, at);
}

void ArgumentStream::structural(char c, std::size_t& at) {
  switch (expect_) {
    case Expect::top: {
      const auto kind = kind_starting(c);
      if (!kind) return fail("expected a value", offset(at));
      if (*kind != JsonKind::object && *kind != JsonKind::null)
        return fail_plain(json_reading::invalid_type(*kind, "an object"));
      start_value(c, at);
      return;
    }
    case Expect::top_done: return fail("trailing characters", offset(at));
    case Expect::value: start_value(c, at); return;
    case Expect::value_or_end:
      if (c == ']') {
        ++at;
        stack_.pop_back();
        return value_done();
      }
      start_value(c, at);
      return;
    case Expect::key_or_end:
      if (c == '}') {
        ++at;
        stack_.pop_back();
        return value_done();
      }
      [[fallthrough]];
    case Expect::key:
      if (c != '"') return fail("expected a key", offset(at));
      if (++keys_seen_ > json_reading::most_keys) return fail_plain(json_reading::too_many_keys(offset(at)));
      token_ = Token::string;
      role_ = Role::key;
      raw_bound_ = json_reading::most_key_bytes;
      token_start_ = offset(at);
      escaped_ = false;
      raw_.clear();
      ++at;
      return;
    case Expect::colon:
      if (c != ':') return fail("expected `:`", offset(at));
      ++at;
      expect_ = Expect::value;
      return;
    case Expect::comma_or_end: {
      const bool object = stack_.back().object;
      if (c == (object ? '}' : ']')) {
        ++at;
        stack_.pop_back();
        return value_done();
      }
      if (c != ',') return fail(object ? "expected `,` or `}`" : "expected `,` or `]`", offset(at));
      ++at;
      expect_ = object ? Expect::key : Expect::value;
      return;
    }
  }
}

bool ArgumentStream::start_value(char c, std::size_t& at) {
  const auto kind = kind_starting(c);
  if (!kind) {
    fail("expected a value", offset(at));
    return false;
  }
  // A member of the record itself.
  const bool member_value = stack_.size() == 1 && expect_ == Expect::value;
  const std::optional<std::size_t> kept_bound =
      member_value ? json_reading::bound_of(kept_, member_key_) : std::nullopt;
  if (member_value && (kept_bound || member_key_ == streamed_key_))
    members_.push_back(Member{member_key_, *kind, {}, false});
  token_start_ = offset(at);
  switch (*kind) {
    case JsonKind::object:
    case JsonKind::array:
      if (stack_.size() > max_depth) {
        fail("nesting too deep", offset(at));
        return false;
      }
      stack_.push_back(Frame{*kind == JsonKind::object, {}});
      expect_ = *kind == JsonKind::object ? Expect::key_or_end : Expect::value_or_end;
      ++at;
      return true;
    case JsonKind::string:
      token_ = Token::string;
      role_ = Role::discarded;
      if (member_value) {
        if (member_key_ == streamed_key_) {
          role_ = Role::streamed;
        } else if (kept_bound) {
          role_ = Role::kept;
          raw_bound_ = *kept_bound;
        }
      }
      escaped_ = false;
      raw_.clear();
      ++at;
      return true;
    case JsonKind::number:
      token_ = Token::number;
      number_ = Number::sign;
      return true;
    case JsonKind::boolean:
    case JsonKind::null:
      token_ = Token::literal;
      literal_ = c == 't' ? "true" : c == 'f' ? "false" : "null";
      literal_matched_ = 0;
      return true;
  }
  return false;
}

void ArgumentStream::value_done() {
  if (stack_.empty()) {
    expect_ = Expect::top_done;
    return;
  }
  expect_ = Expect::comma_or_end;
}

void ArgumentStream::emit(std::span<char> bytes) {
  if (bytes.empty()) return;
  switch (role_) {
    case Role::key:
    case Role::kept: hold(bytes.data(), bytes.size()); break;
    case Role::streamed: sink_(bytes); break;
    case Role::discarded: break;
  }
}

void ArgumentStream::hold(const char* bytes, std::size_t size) {
  // Past its bound, the text fails the record and is held no further.
  if (size > raw_bound_ - std::min(raw_.size(), raw_bound_)) {
    raw_.clear();
    raw_.shrink_to_fit();
    return fail_plain(json_reading::longer_than(role_ == Role::key ? "key" : "string", raw_bound_, token_start_));
  }
  raw_.append(bytes, size);
}

void ArgumentStream::string_done() {
  token_ = Token::none;
  if (role_ == Role::key) {
    std::string name = escaped_ ? unescape_json_string(raw_).value_or(std::string()) : raw_;
    auto& keys = stack_.back().keys;
    if (stack_.size() == 1) member_key_ = name;
    if (!keys.insert(std::move(name)).second) return fail("duplicate key", token_start_);
    raw_.clear();
    expect_ = Expect::colon;
    return;
  }
  if (role_ == Role::kept) {
    members_.back().raw = std::move(raw_);
    members_.back().escaped = escaped_;
    raw_.clear();
  }
  value_done();
}

bool ArgumentStream::string_step(std::string_view view, std::size_t& at, bool final) {
  auto* data = const_cast<char*>(view.data());
  const std::size_t size = view.size();
  for (;;) {
    const std::size_t plain_end = skip_plain_string_bytes(view, at);
    emit({data + at, plain_end - at});
    at = plain_end;
    if (failure_) return true;
    if (at == size) {
      if (final) fail("unterminated string", token_start_);
      return false;
    }
    const auto c = static_cast<unsigned char>(view[at]);
    if (c == '"') {
      ++at;
      string_done();
      return true;
    }
    if (c == '\\') {
      if (!escape_step(view, at, final)) return false;
      if (failure_) return true;
      continue;
    }
    if (c < 0x20) {
      fail("control character in string", offset(at));
      return true;
    }
    const std::size_t length = utf8::read_scalar(view, at).length;
    if (length == 0) {
      // Maybe a character cut at the end of what has come.
      if (!final && size - at < 4) return false;
      fail("invalid UTF-8 in string", offset(at));
      return true;
    }
    emit({data + at, length});
    at += length;
    if (failure_) return true;
  }
}

bool ArgumentStream::escape_step(std::string_view view, std::size_t& at, bool final) {
  const std::size_t left = view.size() - at;
  // Every escape is judged on what the whole text holds from its backslash
  // on, which is all there once a pair's length has come (or the end).
  if (!final && left < longest_escape) {
    const bool simple = left >= 2 && view[at + 1] != 'u';
    if (!simple) return false;
  }
  escaped_ = true;
  if (left < 2) {
    fail("invalid escape", offset(at));
    return true;
  }
  const char e = view[at + 1];
  std::size_t length = 2;
  std::string decoded;
  if (const auto simple = json_reading::simple_escape(e)) {
    decoded.assign(1, *simple);
  } else {
    const auto unicode = e == 'u' ? json_reading::unicode_escape(view, at) : std::nullopt;
    if (!unicode) {
      fail("invalid escape", offset(at));
      return true;
    }
    length = unicode->length;
    utf8::append_scalar(decoded, unicode->scalar);
  }
  if (role_ == Role::streamed) {
    sink_({decoded.data(), decoded.size()});
  } else if (role_ != Role::discarded) {
    hold(view.data() + at, length);
  }
  at += length;
  return true;
}

bool ArgumentStream::number_step(std::string_view view, std::size_t& at, bool final) {
  const std::size_t size = view.size();
  const auto digit_at = [&] { return at < size && is_digit(view[at]); };
  // At the end of what has come: the whole text's end decides.
  const auto ends_here = [&](bool complete) {
    if (!final) return false;
    if (complete) {
      token_ = Token::none;
      value_done();
    } else {
      fail("invalid number", offset(at));
    }
    return true;
  };
  const auto done = [&] {
    token_ = Token::none;
    value_done();
    return true;
  };
  for (;;) {
    switch (number_) {
      case Number::sign:
        if (at == size) return ends_here(false);
        if (view[at] == '-') ++at;
        number_ = Number::int_first;
        break;
      case Number::int_first:
        if (at == size) return ends_here(false);
        if (!digit_at()) {
          fail("invalid number", offset(at));
          return true;
        }
        number_ = view[at] == '0' ? Number::after_int : Number::int_rest;
        ++at;
        break;
      case Number::int_rest:
        while (digit_at()) ++at;
        if (at == size) return ends_here(true);
        number_ = Number::after_int;
        break;
      case Number::after_int:
        if (at == size) return ends_here(true);
        if (view[at] == '.') {
          ++at;
          number_ = Number::frac_first;
        } else {
          number_ = Number::exp_mark;
        }
        break;
      case Number::frac_first:
        if (at == size) return ends_here(false);
        if (!digit_at()) {
          fail("invalid number", offset(at));
          return true;
        }
        ++at;
        number_ = Number::frac_rest;
        break;
      case Number::frac_rest:
        while (digit_at()) ++at;
        if (at == size) return ends_here(true);
        number_ = Number::exp_mark;
        break;
      case Number::exp_mark:
        if (at == size) return ends_here(true);
        if (view[at] != 'e' && view[at] != 'E') return done();
        ++at;
        number_ = Number::exp_sign;
        break;
      case Number::exp_sign:
        if (at == size) return ends_here(false);
        if (view[at] == '+' || view[at] == '-') ++at;
        number_ = Number::exp_first;
        break;
      case Number::exp_first:
        if (at == size) return ends_here(false);
        if (!digit_at()) {
          fail("invalid number", offset(at));
          return true;
        }
        ++at;
        number_ = Number::exp_rest;
        break;
      case Number::exp_rest:
        while (digit_at()) ++at;
        if (at == size) return ends_here(true);
        return done();
    }
  }
}

bool ArgumentStream::literal_step(std::string_view view, std::size_t& at, bool final) {
  while (literal_matched_ < literal_.size() && at < view.size()) {
    if (view[at] != literal_[literal_matched_]) {
      fail("expected a value", token_start_);
      return true;
    }
    ++at;
    ++literal_matched_;
  }
  if (literal_matched_ == literal_.size()) {
    token_ = Token::none;
    value_done();
    return true;
  }
  if (!final) return false;
  fail("expected a value", token_start_);
  return true;
}

const ArgumentStream::Member* ArgumentStream::member(std::string_view key) const {
  for (const auto& m : members_)
    if (m.key == key) return &m;
  return nullptr;
}

platform::Result<> ArgumentStream::record() const {
  if (failure_) return platform::failure(*failure_);
  return {};
}

platform::Result<std::string> ArgumentStream::kept_string(std::string_view key) const {
  if (failure_) return platform::failure(*failure_);
  const Member* found = member(key);
  if (auto ok = json_reading::check_string_member(found); !ok) return std::unexpected(ok.error());
  if (!found->escaped) return found->raw;
  return unescape_json_string(found->raw);
}

platform::Result<> ArgumentStream::streamed_string() const {
  if (failure_) return platform::failure(*failure_);
  return json_reading::check_string_member(member(streamed_key_));
}

std::optional<std::string> ArgumentStream::kept_so_far(std::string_view key) const {
  const Member* found = member(key);
  if (!found || found->kind != JsonKind::string) return std::nullopt;
  // Still being read.
  if (token_ == Token::string && role_ == Role::kept && &members_.back() == found) return std::nullopt;
  if (!found->escaped) return found->raw;
  auto decoded = unescape_json_string(found->raw);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

std::size_t ArgumentStream::bytes_held() const {
  std::size_t held = raw_.capacity();
  for (const auto& m : members_) held += m.raw.capacity();
  for (const auto& frame : stack_)
    for (const auto& key : frame.keys) held += key.capacity() + sizeof key;
  return held;
}

}  // namespace pelikent::codecs
