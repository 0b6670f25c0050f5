// The decoded bytes of a payload, held whole in one buffer that is sized
// once and never zero-filled.
//
// A payload of many megabytes is written into the pages of the previous
// one when they are large enough: fresh pages cost a fault and a zero-fill
// each, which for a hundred megabytes takes longer than decoding into
// them. The pages of the last large payload are kept for this, one buffer
// per thread (only the UI thread decodes); the system may take them back
// when it needs the memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pelikent::codecs {

class PayloadBytes {
 public:
  PayloadBytes() = default;
  // Room for `room` bytes, their values unset; size() is 0 until resize().
  explicit PayloadBytes(std::size_t room);
  PayloadBytes(PayloadBytes&& other) noexcept;
  PayloadBytes& operator=(PayloadBytes&& other) noexcept;
  PayloadBytes(const PayloadBytes&) = delete;
  PayloadBytes& operator=(const PayloadBytes&) = delete;
  ~PayloadBytes();

  std::uint8_t* data() { return data_; }
  std::size_t size() const { return size_; }
  std::size_t room() const { return room_; }
  // The bytes written so far; `size` must not exceed room().
  void resize(std::size_t size) { size_ = size; }
  std::string_view view() const { return {reinterpret_cast<const char*>(data_), size_}; }

  friend bool operator==(const PayloadBytes& bytes, std::string_view other) { return bytes.view() == other; }

  // Buffers from this many bytes on take and leave kept pages.
  static constexpr std::size_t large = std::size_t{4} << 20;

 private:
  void release();

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t room_ = 0;
};

}  // namespace pelikent::codecs
