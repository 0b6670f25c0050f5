// Calls in parts, assembled from arbitrary part sequences (each input byte
// group picks a view, a sending frame, a call, an index, a claimed size and
// a piece, or drops a frame's calls): the record handed out is exactly the
// pieces of that call from that frame in order, never larger than its
// limit, and no view ever has more calls waiting than allowed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "backends/shared/parted_bodies.hpp"

using pelikent::shared::PartedBodies;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int views[4] = {};
  static const int senders[2] = {};
  constexpr std::size_t limit = 64;
  PartedBodies bodies;
  // What each waiting call has gathered so far, by view and id.
  using Key = std::pair<std::pair<int, int>, int>;  // (view, sender), call
  std::map<Key, std::string> gathered;
  std::map<Key, std::size_t> next_index;
  const auto now = PartedBodies::Clock::time_point{};
  for (std::size_t at = 0; at + 4 <= size; at += 4) {
    const int view = data[at] & 3;
    const int call = (data[at] >> 2) & 15;
    const std::size_t index = data[at + 1] & 3;
    const bool last = (data[at + 1] & 4) != 0;
    const std::size_t claim = data[at + 2];
    const std::string piece(data[at + 3] & 31, static_cast<char>('a' + call));
    const int sender = (data[at + 1] >> 3) & 1;
    if ((data[at + 1] & 0x30) == 0x30) {  // the frame's document is gone
      bodies.drop_sender(&views[view], &senders[sender]);
      std::erase_if(gathered, [&](const auto& entry) { return entry.first.first == std::make_pair(view, sender); });
      std::erase_if(next_index, [&](const auto& entry) { return entry.first.first == std::make_pair(view, sender); });
      continue;
    }
    const PartedBodies::Part part{.view = &views[view],
                                  .sender = &senders[sender],
                                  .origin = "https://panel.example",
                                  .call = std::to_string(call),
                                  .command = "save_download",
                                  .index = index,
                                  .last = last,
                                  .whole_size_least = claim,
                                  .whole_size_bound = claim * 3,
                                  .largest_record = limit};
    const Key key{{view, sender}, call};
    const auto result = bodies.add(
        part,
        [&](std::string& record) -> pelikent::platform::Result<> {
          if (record.capacity() > limit * 3 + 64) std::abort();  // reserved past the limit
          record += piece;
          return {};
        },
        now);
    if (!result) {
      gathered.erase(key);
      next_index.erase(key);
      continue;
    }
    std::string expected = (index == 0 ? std::string() : gathered[key]) + piece;
    if (expected.size() > limit) std::abort();  // should have been refused
    if (index != (index == 0 ? 0 : next_index[key])) std::abort();
    if (*result) {
      if (!last || **result != expected) std::abort();
      gathered.erase(key);
      next_index.erase(key);
    } else {
      gathered[key] = std::move(expected);
      next_index[key] = index + 1;
    }
    std::map<int, std::size_t> waiting;
    for (const auto& [waiting_key, text] : gathered) ++waiting[waiting_key.first.first];
    for (const auto& [v, count] : waiting)
      if (count > PartedBodies::most_waiting_per_view) std::abort();
  }
  return 0;
}
