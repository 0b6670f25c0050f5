// Records read as their parts come against the same records read whole: the
// first byte picks where the text is cut (every n bytes) and the bound of
// `name` (a few bytes, so that records pass it), the rest is the record. The reader in parts must refuse exactly what
// the whole reader refuses, with the same reason, and otherwise give the same `name` (kept whole) and the same `data`
// (streamed), which the Base64 decoder in parts must decode to the same bytes or refuse with the same reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "codecs/base64_payload.hpp"
#include "codecs/base64_stream.hpp"
#include "codecs/json_argument_stream.hpp"
#include "codecs/json_arguments.hpp"
#include "codecs/json_reading.hpp"

using namespace pelikent::codecs;

namespace {

// "failed:<reason>" or "ok:<text>", as the commands see each argument.
std::string whole_member(std::string& text, std::string_view key, std::size_t most) {
  const BoundedMember bounded[] = {{"name", most}};
  auto record = ArgumentRecord::read(text, bounded);
  auto value = string_argument(record, "save_download", key);
  return value ? "ok:" + std::string(value->view()) : "failed:" + value.error();
}

std::string decoded(std::string text) {
  auto size = decode_base64_payload_in_place(text);
  return size ? "ok:" + text.substr(0, *size) : "failed:" + size.error();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t cut = 1 + data[0] % 37;
  const std::size_t most = 2 + data[0] / 37 * 3;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  std::string whole = text;
  const std::string name = whole_member(whole, "name", most);
  whole = text;
  const std::string data_text = whole_member(whole, "data", most);

  std::string streamed_text;
  std::string streamed_bytes;
  Base64Stream base64([&](std::string_view bytes) { streamed_bytes += bytes; });
  ArgumentStream stream({{"name", most}}, "data", [&](std::span<char> piece) {
    streamed_text.append(piece.data(), piece.size());
    base64.decode(piece);
  });
  std::string window;
  for (std::size_t at = 0; at < text.size(); at += cut) {
    window.append(text, at, cut);
    if (at + cut >= text.size()) break;
    stream.feed(window);
    if (window.size() > 16) std::abort();  // holds only what a decision waits for
    // Keys and the kept name, each within its bound.
    if (stream.bytes_held() >
        json_reading::most_keys * (json_reading::most_key_bytes + 64) + 4 * json_reading::most_key_bytes)
      std::abort();
  }
  stream.finish(window);

  const auto record = stream.record();
  auto kept = stream.kept_string("name");
  const std::string parted_name =
      kept ? "ok:" + *kept : "failed:" + argument_error("save_download", "name", kept.error());
  if (parted_name != name) std::abort();
  if (!record) return 0;
  const auto streamed = stream.streamed_string();
  const std::string parted_data =
      streamed ? "ok:" + streamed_text : "failed:" + argument_error("save_download", "data", streamed.error());
  if (parted_data != data_text) std::abort();
  if (!streamed) return 0;
  auto finished = base64.finish();
  const std::string parted_decoded = finished ? "ok:" + streamed_bytes : "failed:" + finished.error();
  if (parted_decoded != decoded(data_text.substr(3))) std::abort();
  return 0;
}
