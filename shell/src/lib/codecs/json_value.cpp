#include "codecs/json_value.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "codecs/ascii.hpp"
#include "codecs/json_string_literal.hpp"
#include "codecs/utf8.hpp"

namespace pelikent::codecs::json {

const Value* Value::member(std::string_view name) const {
  const Object* object = as_object();
  if (object == nullptr) return nullptr;
  for (const auto& [key, value] : *object)
    if (key == name) return &value;
  return nullptr;
}

namespace {

// Deep enough for any record we read; shallow enough that hostile page
// input cannot exhaust the UI thread's stack.
constexpr int max_depth = 64;

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  platform::Result<Value> document() {
    auto value = read_value(0);
    if (!value) return value;
    skip_space();
    if (pos_ != text_.size()) return fail("unexpected text after the value");
    return value;
  }

 private:
  std::unexpected<std::string> fail(std::string_view what) const {
    return platform::failure("JSON: " + std::string(what) + " at offset " + std::to_string(pos_));
  }

  void skip_space() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }

  bool take(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  platform::Result<Value> read_value(int depth) {
    if (depth > max_depth) return fail("nesting too deep");
    skip_space();
    if (pos_ >= text_.size()) return fail("value expected");
    char c = text_[pos_];
    if (c == '{') return read_object(depth);
    if (c == '[') return read_array(depth);
    if (c == '"') {
      auto text = read_string();
      if (!text) return std::unexpected(text.error());
      return Value{std::move(*text)};
    }
    if (take("true")) return Value{true};
    if (take("false")) return Value{false};
    if (take("null")) return Value{nullptr};
    if (c == '-' || (c >= '0' && c <= '9')) return read_number();
    return fail("value expected");
  }

  platform::Result<Value> read_object(int depth) {
    ++pos_;
    Object object;
    std::unordered_set<std::string> names;
    skip_space();
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
      return Value{std::move(object)};
    }
    while (true) {
      skip_space();
      if (pos_ >= text_.size() || text_[pos_] != '"') return fail("member name expected");
      auto key = read_string();
      if (!key) return std::unexpected(key.error());
      skip_space();
      if (pos_ >= text_.size() || text_[pos_] != ':') return fail("':' expected");
      ++pos_;
      auto value = read_value(depth + 1);
      if (!value) return value;
      // A member twice is refused, as the argument records' reader does;
      // looked up in constant time, so that many keys cost only their bytes.
      if (!names.insert(*key).second) return fail("duplicate member name");
      object.emplace_back(std::move(*key), std::move(*value));
      skip_space();
      if (pos_ < text_.size() && text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < text_.size() && text_[pos_] == '}') {
        ++pos_;
        return Value{std::move(object)};
      }
      return fail("',' or '}' expected");
    }
  }

  platform::Result<Value> read_array(int depth) {
    ++pos_;
    Array array;
    skip_space();
    if (pos_ < text_.size() && text_[pos_] == ']') {
      ++pos_;
      return Value{std::move(array)};
    }
    while (true) {
      auto value = read_value(depth + 1);
      if (!value) return value;
      array.push_back(std::move(*value));
      skip_space();
      if (pos_ < text_.size() && text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < text_.size() && text_[pos_] == ']') {
        ++pos_;
        return Value{std::move(array)};
      }
      return fail("',' or ']' expected");
    }
  }

  platform::Result<Value> read_number() {
    std::size_t start = pos_;
    auto digits = [&] {
      std::size_t from = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      return pos_ > from;
    };
    if (text_[pos_] == '-') ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '0') {
      ++pos_;
    } else if (!digits()) {
      return fail("digit expected");
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      if (!digits()) return fail("digit expected");
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (!digits()) return fail("digit expected");
    }
    double number = 0;
    auto [end, error] = std::from_chars(text_.data() + start, text_.data() + pos_, number);
    if (error != std::errc() || end != text_.data() + pos_) return fail("number out of range");
    return Value{number};
  }

  platform::Result<std::uint32_t> read_hex4() {
    if (pos_ + 4 > text_.size()) return fail("four hex digits expected");
    std::uint32_t code = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hex_digit_value(text_[pos_++]);
      if (digit < 0) return fail("hex digit expected");
      code = code << 4 | static_cast<std::uint32_t>(digit);
    }
    return code;
  }

  platform::Result<std::string> read_string() {
    ++pos_;  // the opening quote
    std::string out;
    while (true) {
      if (pos_ >= text_.size()) return fail("unterminated string");
      char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        return out;
      }
      if (static_cast<unsigned char>(c) < 0x20) return fail("control character in string");
      if (static_cast<unsigned char>(c) >= 0x80) {
        // Only UTF-8, as the argument records' reader takes it.
        const std::size_t length = codecs::utf8::read_scalar(text_, pos_).length;
        if (length == 0) return fail("invalid UTF-8 in string");
        out.append(text_.substr(pos_, length));
        pos_ += length;
        continue;
      }
      if (c != '\\') {
        out += c;
        ++pos_;
        continue;
      }
      ++pos_;
      if (pos_ >= text_.size()) return fail("unterminated string");
      char escape = text_[pos_++];
      switch (escape) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          auto code = read_hex4();
          if (!code) return std::unexpected(code.error());
          std::uint32_t scalar = *code;
          if (scalar >= 0xD800 && scalar <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
            std::size_t back = pos_;
            pos_ += 2;
            auto low = read_hex4();
            if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
              scalar = 0x10000 + ((scalar - 0xD800) << 10) + (*low - 0xDC00);
            } else {
              pos_ = back;
            }
          }
          // A lone surrogate has no UTF-8 form.
          if (scalar >= 0xD800 && scalar <= 0xDFFF) scalar = 0xFFFD;
          codecs::utf8::append_scalar(out, scalar);
          break;
        }
        default: --pos_; return fail("unknown escape");
      }
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

void write_to(std::string& out, const Value& value) {
  std::visit(
      [&](const auto& held) {
        using T = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          out += "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          out += held ? "true" : "false";
        } else if constexpr (std::is_same_v<T, double>) {
          if (!std::isfinite(held)) {
            out += "null";
            return;
          }
          char buffer[32];
          auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, held);
          out.append(buffer, error == std::errc() ? end : buffer);
        } else if constexpr (std::is_same_v<T, std::string>) {
          append_json_string_literal(out, held);
        } else if constexpr (std::is_same_v<T, Array>) {
          out += '[';
          for (std::size_t i = 0; i < held.size(); ++i) {
            if (i > 0) out += ',';
            write_to(out, held[i]);
          }
          out += ']';
        } else {
          out += '{';
          for (std::size_t i = 0; i < held.size(); ++i) {
            if (i > 0) out += ',';
            append_json_string_literal(out, held[i].first);
            out += ':';
            write_to(out, held[i].second);
          }
          out += '}';
        }
      },
      value.data);
}

}  // namespace

platform::Result<Value> parse(std::string_view text) { return Reader(text).document(); }

std::string write(const Value& value) {
  std::string out;
  write_to(out, value);
  return out;
}

}  // namespace pelikent::codecs::json
