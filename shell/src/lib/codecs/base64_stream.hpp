// Strict standard Base64 decoded as its text comes, piece by piece: the same
// rules and the same reasons as decode_base64_payload_in_place, with every
// offset counted in the whole text, yet only the last group's few symbols
// are ever kept between pieces. Made for files that arrive in parts: each
// piece is decoded over itself and handed on, so the whole text is never
// held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "codecs/base64_blocks.hpp"
#include "platform/platform.hpp"

namespace pelikent::codecs {

class Base64Stream {
 public:
  // Takes the decoded bytes, in order; they are valid during the call only.
  using Sink = std::function<void(std::string_view bytes)>;

  explicit Base64Stream(Sink sink, base64::BlockDecoder bulk = base64::fastest_block_decoder())
      : sink_(std::move(sink)), bulk_(bulk) {}

  // The next piece of the text, used up: its bytes are overwritten with the
  // ones decoded from it. Once a byte that is no symbol has come, nothing
  // more is decoded: the rest is only looked at for the reason.
  void decode(std::span<char> piece);

  // The end of the text: the last bytes go to the sink, or the reason why
  // the whole text is refused (the reasons of base64_payload.hpp). Bytes
  // handed out before a refusal are not taken back: the caller drops them.
  platform::Result<> finish();

  std::size_t text_size() const { return size_; }

 private:
  void stop_at(std::size_t offset, unsigned char byte);
  void watch_after_stop(const unsigned char* in, std::size_t from, std::size_t size);

  Sink sink_;
  base64::BlockDecoder bulk_;
  std::size_t size_ = 0;
  // Symbols of a group not yet whole.
  unsigned char carry_[4] = {};
  std::size_t carried_ = 0;
  // The first byte that is no symbol, and the first after it that is no
  // padding: all the rules need of the text past the data.
  std::optional<std::size_t> data_end_;
  unsigned char data_end_byte_ = 0;
  std::optional<std::size_t> after_padding_;
  unsigned char after_padding_byte_ = 0;
  unsigned char last_byte_ = 0;
};

}  // namespace pelikent::codecs
