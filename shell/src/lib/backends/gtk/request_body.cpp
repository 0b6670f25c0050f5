#include "request_body.hpp"

#include <algorithm>

#include "core/codecs/large_buffers.hpp"

namespace pelikent::gtk {
namespace {

constexpr std::size_t largest_reservation = std::size_t{4} << 30;

// The engine hands the body over as an in-memory stream, which can seek:
// its length is then known before the first byte is read.
gsize length_hint(GInputStream* stream) {
  if (!G_IS_SEEKABLE(stream)) return 0;
  GSeekable* seekable = G_SEEKABLE(stream);
  if (!g_seekable_can_seek(seekable)) return 0;
  const goffset here = g_seekable_tell(seekable);
  if (!g_seekable_seek(seekable, 0, G_SEEK_END, nullptr, nullptr)) return 0;
  const goffset end = g_seekable_tell(seekable);
  g_seekable_seek(seekable, here, G_SEEK_SET, nullptr, nullptr);
  return end > here ? static_cast<gsize>(end - here) : 0;
}

}  // namespace

platform::Result<std::string> read_request_body(GInputStream* stream, std::size_t size_hint) {
  std::string body;
  if (platform::Result<> read = append_request_body(body, stream, size_hint); !read)
    return platform::failure(read.error());
  return body;
}

platform::Result<> append_request_body(std::string& body, GInputStream* stream, std::size_t size_hint) {
  if (stream == nullptr) return {};
  gsize filled = body.size();
  const gsize known = length_hint(stream);
  // Untouched pages of an over-sized reservation cost address space only;
  // one byte more than expected lets the read see the end.
  const gsize wanted = (known != 0 ? known : std::min<std::size_t>(size_hint, largest_reservation)) + 1;
  gsize capacity = std::max<gsize>(filled + wanted, body.capacity());
  GError* error = nullptr;
  for (;;) {
    bool at_end = false;
    body.resize_and_overwrite(capacity, [&](char* data, std::size_t size) {
      // Fresh pages of a large body: page faults would cost more than the copying.
      codecs::prefer_large_pages(data + filled, size - filled);
      gsize read = 0;
      if (!g_input_stream_read_all(stream, data + filled, size - filled, &read, nullptr, &error)) return filled;
      filled += read;
      at_end = filled < size;
      return filled;
    });
    if (error != nullptr) {
      std::string text = error->message;
      g_error_free(error);
      return platform::failure("the request body could not be read: " + text);
    }
    if (at_end) return {};
    capacity = capacity < 4096 ? 4096 : capacity * 2;
  }
}

}  // namespace pelikent::gtk
