#include "content_disposition.hpp"

#include <cctype>
#include <vector>

namespace pelikent::windows {
namespace {

struct Parameter {
  std::string name;  // lower case
  std::string value;
};

bool is_space(char c) { return c == ' ' || c == '\t'; }

std::string lower(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

void skip_spaces(std::string_view text, std::size_t& at) {
  while (at < text.size() && is_space(text[at])) ++at;
}

// The parameters after the disposition type, in order.
std::vector<Parameter> parameters_of(std::string_view header) {
  std::vector<Parameter> parameters;
  std::size_t at = header.find(';');
  while (at != std::string_view::npos && at < header.size()) {
    ++at;  // the ';'
    skip_spaces(header, at);
    const std::size_t name_start = at;
    while (at < header.size() && header[at] != '=' && header[at] != ';') ++at;
    std::string_view name = header.substr(name_start, at - name_start);
    while (!name.empty() && is_space(name.back())) name.remove_suffix(1);
    if (at >= header.size() || header[at] != '=') continue;
    ++at;  // the '='
    skip_spaces(header, at);
    std::string value;
    if (at < header.size() && header[at] == '"') {
      for (++at; at < header.size() && header[at] != '"'; ++at) {
        if (header[at] == '\\' && at + 1 < header.size()) ++at;
        value += header[at];
      }
      if (at < header.size()) ++at;  // the closing quote
      while (at < header.size() && header[at] != ';') ++at;
    } else {
      const std::size_t value_start = at;
      while (at < header.size() && header[at] != ';') ++at;
      std::string_view token = header.substr(value_start, at - value_start);
      while (!token.empty() && is_space(token.back())) token.remove_suffix(1);
      value = token;
    }
    parameters.push_back({lower(name), std::move(value)});
  }
  return parameters;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// charset'language'percent-encoded bytes; UTF-8 or ISO-8859-1.
std::optional<std::string> extended_value(std::string_view value) {
  const std::size_t first = value.find('\'');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = value.find('\'', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::string charset = lower(value.substr(0, first));
  const bool latin1 = charset == "iso-8859-1";
  if (charset != "utf-8" && !latin1) return std::nullopt;
  std::string bytes;
  for (std::size_t i = second + 1; i < value.size(); ++i) {
    if (value[i] == '%') {
      const int high = i + 1 < value.size() ? hex_digit(value[i + 1]) : -1;
      const int low = i + 2 < value.size() ? hex_digit(value[i + 2]) : -1;
      if (high < 0 || low < 0) return std::nullopt;
      bytes += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      bytes += value[i];
    }
  }
  if (!latin1) return bytes;
  std::string utf8;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      utf8 += static_cast<char>(0xC0 | (byte >> 6));
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return utf8;
}

}  // namespace

std::optional<std::string> content_disposition_file_name(std::string_view header) {
  const std::vector<Parameter> parameters = parameters_of(header);
  for (const Parameter& parameter : parameters)
    if (parameter.name == "filename*")
      if (auto name = extended_value(parameter.value); name && !name->empty()) return name;
  for (const Parameter& parameter : parameters)
    if (parameter.name == "filename" && !parameter.value.empty()) return parameter.value;
  return std::nullopt;
}

}  // namespace pelikent::windows
