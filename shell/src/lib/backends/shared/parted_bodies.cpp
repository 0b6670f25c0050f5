#include "backends/shared/parted_bodies.hpp"

#include <algorithm>
#include <iterator>

namespace pelikent::shared {
namespace {

constexpr std::string_view too_many_bytes_waiting = "too many bytes of calls in parts wait in this window";

}  // namespace

platform::Result<std::optional<std::string>> PartedBodies::add(const Part& part, const AppendBody& append,
                                                                Clock::time_point now) {
  drop_abandoned(now);
  const auto same_call = [&part](const Call& call) {
    return call.view == part.view && call.sender == part.sender && call.origin == part.origin &&
           call.call == part.call;
  };
  auto found = std::ranges::find_if(calls_, same_call);
  if (part.index == 0) {
    // A first part again: the document starts over under the same id.
    if (found != calls_.end()) calls_.erase(found);
    if (part.whole_size_least > part.largest_record) return platform::failure(std::string(body_over_limit));
    const auto of_view = std::ranges::count_if(calls_, [&part](const Call& call) { return call.view == part.view; });
    if (static_cast<std::size_t>(of_view) >= most_waiting_per_view)
      return platform::failure("too many calls in parts wait in this window");
    const std::size_t room = std::min(part.whole_size_bound, part.largest_record);
    if (bytes_waiting(part.view) + std::max(room, part.whole_size_least) > most_bytes_waiting_per_view)
      return platform::failure(std::string(too_many_bytes_waiting));
    Call call{part.view, part.sender, part.origin, part.call, part.command, 0, now, {}};
    call.record.reserve(room);
    calls_.push_back(std::move(call));
    found = std::prev(calls_.end());
  } else if (found == calls_.end()) {
    return platform::failure("no call " + part.call + " waits for a part " + std::to_string(part.index));
  } else if (found->next_index != part.index || found->command != part.command) {
    calls_.erase(found);
    return platform::failure("part " + std::to_string(part.index) + " of call " + part.call + " out of order");
  }
  if (platform::Result<> appended = append(found->record); !appended) {
    calls_.erase(found);
    return platform::failure(appended.error());
  }
  if (found->record.size() > part.largest_record) {
    calls_.erase(found);
    return platform::failure(std::string(body_over_limit));
  }
  if (bytes_waiting(part.view) > most_bytes_waiting_per_view) {
    calls_.erase(found);
    return platform::failure(std::string(too_many_bytes_waiting));
  }
  found->next_index += 1;
  found->last_part_at = now;
  if (!part.last) return std::optional<std::string>();
  std::string record = std::move(found->record);
  calls_.erase(found);
  return std::optional<std::string>(std::move(record));
}

std::size_t PartedBodies::bytes_waiting(const void* view) const {
  std::size_t bytes = 0;
  for (const Call& call : calls_)
    if (call.view == view) bytes += call.record.capacity();
  return bytes;
}

std::size_t PartedBodies::drop_view(const void* view) {
  return std::erase_if(calls_, [view](const Call& call) { return call.view == view; });
}

std::size_t PartedBodies::drop_sender(const void* view, const void* sender) {
  return std::erase_if(calls_, [view, sender](const Call& call) { return call.view == view && call.sender == sender; });
}

std::size_t PartedBodies::drop_abandoned(Clock::time_point now) {
  return std::erase_if(calls_, [this, now](const Call& call) { return now - call.last_part_at >= time_limit_; });
}

std::optional<PartedBodies::Clock::time_point> PartedBodies::next_abandonment() const {
  std::optional<Clock::time_point> first;
  for (const Call& call : calls_)
    if (!first || call.last_part_at + time_limit_ < *first) first = call.last_part_at + time_limit_;
  return first;
}

}  // namespace pelikent::shared
