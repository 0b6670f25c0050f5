// The argument record reader on arbitrary text: it never reads outside the
// record, plain strings point into it, and every string it hands out comes
// back unchanged through json_string_literal and a second read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "codecs/json_arguments.hpp"
#include "codecs/json_string_literal.hpp"

namespace {

using namespace pelikent::codecs;

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly the input's size, so reads past the end are caught.
  std::string json(reinterpret_cast<const char*>(data), size);
  const auto record = ArgumentRecord::read(json);
  for (const std::string_view key : {"name", "data", "html"}) {
    const auto value = string_argument(record, "save_download", key);
    if (!value) {
      require(value.error().starts_with("invalid args `" + std::string(key) + "` for command `save_download`: "));
      continue;
    }
    const std::string_view text = value->view();
    if (!value->is_copy()) {
      require(text.data() >= json.data() && text.data() + text.size() <= json.data() + json.size());
      require(text.find('\\') == std::string_view::npos);
    }
    std::string again_json = "{\"" + std::string(key) + "\":" + json_string_literal(text) + "}";
    const auto again = ArgumentRecord::read(again_json);
    require(again.has_value());
    const auto again_value = again->string_member(key);
    require(again_value.has_value());
    require(again_value->view() == text);
  }
  return 0;
}
