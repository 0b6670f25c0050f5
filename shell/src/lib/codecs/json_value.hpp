// A small JSON reader and writer for the argument records and replies of
// the platform's own page commands and the payloads of core events. Numbers
// are kept as doubles; object members keep their order. (The permission
// data is read through nlohmann/json when the program is built; the shell's
// own large records through the zero-copy json_arguments.hpp.)
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/platform.hpp"

namespace pelikent::codecs::json {

struct Value;
using Array = std::vector<Value>;
using Object = std::vector<std::pair<std::string, Value>>;

struct Value {
  std::variant<std::nullptr_t, bool, double, std::string, Array, Object> data = nullptr;

  bool is_null() const { return std::holds_alternative<std::nullptr_t>(data); }
  const std::string* as_string() const { return std::get_if<std::string>(&data); }
  const double* as_number() const { return std::get_if<double>(&data); }
  const bool* as_bool() const { return std::get_if<bool>(&data); }
  const Array* as_array() const { return std::get_if<Array>(&data); }
  const Object* as_object() const { return std::get_if<Object>(&data); }
  // The first member of that name, if this is an object that has one.
  const Value* member(std::string_view name) const;
};

// Reads one JSON text (RFC 8259). The failure text names the byte offset.
platform::Result<Value> parse(std::string_view text);

// Writes a value back as compact JSON text.
std::string write(const Value& value);

}  // namespace pelikent::codecs::json
