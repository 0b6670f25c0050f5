// A hint for buffers of many megabytes that are about to be written once.
#pragma once

#include <cstddef>

namespace pelikent::codecs {

// Asks the system to back the buffer with large pages where it can. A
// hundred-megabyte payload otherwise spends most of its decoding time in
// page faults of the fresh output buffer. Only a hint: does nothing for
// small buffers or where the system has no such request.
void prefer_large_pages(void* buffer, std::size_t size);

}  // namespace pelikent::codecs
