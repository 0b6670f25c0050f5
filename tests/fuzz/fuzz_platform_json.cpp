// The platform commands' JSON reader on arbitrary text: whatever it reads,
// it writes as JSON that it reads back to the same value, and every string
// it hands out is UTF-8 (what the argument records' reader also demands).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "codecs/json_arguments.hpp"
#include "codecs/json_value.hpp"
#include "codecs/utf8.hpp"

namespace {

using namespace pelikent::codecs;

void require_utf8(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto scalar = utf8::read_scalar(text, at);
    if (scalar.length == 0) std::abort();
    at += scalar.length;
  }
}

void require_strings_utf8(const json::Value& value) {
  if (const auto* text = value.as_string()) require_utf8(*text);
  if (const auto* array = value.as_array())
    for (const auto& item : *array) require_strings_utf8(item);
  if (const auto* object = value.as_object())
    for (const auto& [key, member] : *object) {
      require_utf8(key);
      require_strings_utf8(member);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  const auto value = json::parse(text);
  if (!value) return 0;
  require_strings_utf8(*value);
  const std::string written = json::write(*value);
  const auto again = json::parse(written);
  if (!again) std::abort();
  if (json::write(*again) != written) std::abort();
  // The two readers agree: an object the value reader takes has its string
  // "name" read alike by the argument reader.
  if (value->as_object() != nullptr) {
    const auto record = ArgumentRecord::read(text);
    const json::Value* name = value->member("name");
    if (record && name != nullptr && name->as_string() != nullptr) {
      const auto member = record->string_member("name");
      if (!member || std::string(member->view()) != *name->as_string()) std::abort();
    }
  }
  return 0;
}
