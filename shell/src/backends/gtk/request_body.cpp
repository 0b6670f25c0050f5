#include "request_body.hpp"

#include <algorithm>

#include "codecs/large_buffers.hpp"

namespace pelikent::gtk {
namespace {

// A stream that can seek tells its length before the first byte is read.
// (The engine's own stream of a request body cannot.)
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

platform::Result<> append_claimed_text(std::string& body, GInputStream* stream, std::size_t units, std::size_t limit) {
  const std::size_t before = body.size();
  if (before > limit) return platform::failure(std::string(body_over_limit));
  const std::size_t most = units * 3;  // units never pass a part's: no overflow
  const bool claim_bounds = most < limit - before;
  platform::Result<> read = append_request_body(body, stream, most, claim_bounds ? before + most : limit);
  if (!read && read.error() == body_over_limit && claim_bounds) return platform::failure(std::string(unlike_claim));
  if (!read) return read;
  if (body.size() - before < units) return platform::failure(std::string(unlike_claim));
  return {};
}

platform::Result<std::string> read_request_body(GInputStream* stream, std::size_t size_hint, std::size_t limit) {
  std::string body;
  if (platform::Result<> read = append_request_body(body, stream, size_hint, limit); !read)
    return platform::failure(read.error());
  return body;
}

platform::Result<> append_request_body(std::string& body, GInputStream* stream, std::size_t size_hint,
                                       std::size_t limit) {
  if (stream == nullptr) return {};
  gsize filled = body.size();
  if (filled > limit) return platform::failure(std::string(body_over_limit));
  const gsize room = limit - filled;
  const gsize known = length_hint(stream);
  if (known > room) return platform::failure(std::string(body_over_limit));  // not a byte of it read
  // Untouched pages of an over-sized reservation cost address space only;
  // one byte more than expected lets the read see the end (or the limit).
  const gsize wanted = std::min<gsize>(known != 0 ? known : size_hint, room) + 1;
  gsize capacity = std::min<gsize>(std::max<gsize>(filled + wanted, body.capacity()), limit + 1);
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
    if (body.size() > limit) {
      body.resize(limit);
      return platform::failure(std::string(body_over_limit));
    }
    if (at_end) return {};
    // One byte past the limit is all that is ever asked for.
    capacity = std::min<gsize>(capacity < 4096 ? 4096 : capacity * 2, limit + 1);
  }
}

}  // namespace pelikent::gtk
