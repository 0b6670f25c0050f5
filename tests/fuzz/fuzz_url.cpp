// The URL parser on arbitrary text: whatever it accepts, it writes in a form
// that it reads back as the same address (parse, serialize, parse again).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "codecs/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto url = pelikent::parse_url(input);
  if (!url) return 0;
  const std::string written = url->serialize();
  const auto again = pelikent::parse_url(written);
  if (!again) std::abort();
  if (again->serialize() != written) std::abort();
  return 0;
}
