#include "core/codecs/payload_bytes.hpp"

#include <cstdlib>
#include <new>
#include <utility>

#include "core/codecs/large_buffers.hpp"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace pelikent::codecs {
namespace {

struct Pages {
  void* base = nullptr;
  std::size_t room = 0;
};

#if defined(__linux__)
Pages map_pages(std::size_t room) {
  void* base = mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return {};
  prefer_large_pages(base, room);
  return {base, room};
}

void unmap_pages(const Pages& pages) { munmap(pages.base, pages.room); }

// Kept, but the system may reclaim them instead of writing them out under
// memory pressure; a reclaimed page comes back zero-filled on the next write.
void offer_back(const Pages& pages) {
#ifdef MADV_FREE
  (void)madvise(pages.base, pages.room, MADV_FREE);
#else
  (void)pages;
#endif
}
#else
Pages map_pages(std::size_t room) { return {std::malloc(room), room}; }
void unmap_pages(const Pages& pages) { std::free(pages.base); }
void offer_back(const Pages&) {}
#endif

// The pages of the last large buffer, for the next one.
struct KeptPages {
  Pages pages;
  ~KeptPages() {
    if (pages.base != nullptr) unmap_pages(pages);
  }
};
thread_local KeptPages kept;

Pages take_pages(std::size_t room) {
  if (kept.pages.base != nullptr && kept.pages.room >= room) return std::exchange(kept.pages, {});
  return map_pages(room);
}

// The larger of the two stays kept.
void leave_pages(const Pages& pages) {
  if (kept.pages.base != nullptr && kept.pages.room >= pages.room) {
    unmap_pages(pages);
    return;
  }
  if (kept.pages.base != nullptr) unmap_pages(kept.pages);
  offer_back(pages);
  kept.pages = pages;
}

}  // namespace

PayloadBytes::PayloadBytes(std::size_t room) {
  if (room == 0) return;
  if (room >= large) {
    const Pages pages = take_pages(room);
    data_ = static_cast<std::uint8_t*>(pages.base);
    room_ = data_ != nullptr ? pages.room : 0;
  } else {
    data_ = static_cast<std::uint8_t*>(std::malloc(room));
    room_ = data_ != nullptr ? room : 0;
  }
  if (data_ == nullptr) throw std::bad_alloc();
}

PayloadBytes::PayloadBytes(PayloadBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      room_(std::exchange(other.room_, 0)) {}

PayloadBytes& PayloadBytes::operator=(PayloadBytes&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    room_ = std::exchange(other.room_, 0);
  }
  return *this;
}

PayloadBytes::~PayloadBytes() { release(); }

void PayloadBytes::release() {
  if (data_ == nullptr) return;
  if (room_ >= large)
    leave_pages({data_, room_});
  else
    std::free(data_);
  data_ = nullptr;
  size_ = 0;
  room_ = 0;
}

}  // namespace pelikent::codecs
