#include "backends/shared/parted_bodies.hpp"

#include <algorithm>
#include <iterator>

namespace pelikent::shared {

std::size_t PartedBodies::held(const Call& call) {
  // What the record's buffer took (a gathered record's room is reserved at
  // its first part), and what the consumer keeps.
  return call.record.capacity() + (call.consumer ? call.consumer->bytes_held() : 0);
}

std::size_t PartedBodies::bytes_waiting(const void* view) const {
  std::size_t total = 0;
  for (const auto& call : calls_)
    if (call.view == view) total += held(call);
  return total;
}

void PartedBodies::ask_to_wake(Clock::time_point now) {
  if (!wake_up_ || calls_.empty()) return;
  const auto due = *next_abandonment();
  // A wake-up already asked for comes soon enough.
  if (wake_at_ && *wake_at_ <= due && *wake_at_ > now) return;
  wake_at_ = due;
  wake_up_(due > now ? due - now : Clock::duration::zero());
}

std::optional<PartedBodies::Clock::time_point> PartedBodies::next_abandonment() const {
  if (calls_.empty()) return std::nullopt;
  return std::ranges::min_element(calls_, {}, &Call::last_part_at)->last_part_at + time_limit_;
}

std::size_t PartedBodies::expire(Clock::time_point now) {
  // A consumer's destructor removes what it made.
  return std::erase_if(calls_, [this, now](const Call& call) { return now - call.last_part_at >= time_limit_; });
}

std::size_t PartedBodies::drop_abandoned(Clock::time_point now) {
  // The wake-up asked for has come (maybe a little early: then again).
  wake_at_.reset();
  const std::size_t dropped = expire(now);
  ask_to_wake(now);
  return dropped;
}

std::size_t PartedBodies::drop_view(const void* view) {
  return std::erase_if(calls_, [view](const Call& call) { return call.view == view; });
}

std::size_t PartedBodies::drop_sender(const void* view, const void* sender) {
  return std::erase_if(calls_, [view, sender](const Call& call) { return call.view == view && call.sender == sender; });
}

std::size_t PartedBodies::drop_document(const void* view, const void* sender, std::uint64_t document) {
  return std::erase_if(calls_, [view, sender, document](const Call& call) {
    return call.view == view && call.sender == sender && call.document <= document;
  });
}

platform::Result<PartedBodies::Outcome> PartedBodies::take(const Part& part, const AppendBody& append,
                                                           const OpenConsumer& open, Clock::time_point now) {
  return take(part, AppendPart([&append](std::string& text, std::size_t) { return append(text); }), open, now);
}

platform::Result<PartedBodies::Outcome> PartedBodies::take(const Part& part, const AppendPart& append,
                                                           const OpenConsumer& open, Clock::time_point now) {
  expire(now);
  const auto same_call = [&part](const Call& call) {
    return call.view == part.view && call.sender == part.sender && call.document == part.document &&
           call.origin == part.origin && call.call == part.call;
  };
  auto found = std::ranges::find_if(calls_, same_call);
  if (part.index == 0) {
    // A first part again: the document starts over under the same id.
    if (found != calls_.end()) calls_.erase(found);
    if (part.whole_size_least > part.largest_record) return platform::failure(std::string(body_over_limit));
    const auto of_view = std::ranges::count_if(calls_, [&part](const Call& call) { return call.view == part.view; });
    if (static_cast<std::size_t>(of_view) >= most_waiting_per_view)
      return platform::failure("too many calls in parts wait in this window");
    Call call{part.view, part.sender, part.document,          part.origin, part.call, part.command, 0, now,
              0,         {},          open ? open() : nullptr};
    // Room for the whole only where the whole is gathered.
    if (!call.consumer) call.record.reserve(std::min(part.whole_size_bound, part.largest_record));
    calls_.push_back(std::move(call));
    found = std::prev(calls_.end());
  } else if (found == calls_.end()) {
    return platform::failure("no call " + part.call + " waits for a part " + std::to_string(part.index));
  } else if (found->next_index != part.index || found->command != part.command) {
    calls_.erase(found);
    return platform::failure("part " + std::to_string(part.index) + " of call " + part.call + " out of order");
  }
  const std::size_t before = found->record.size();
  const std::size_t left = part.largest_record - std::min(found->received, part.largest_record);
  const std::size_t room = left < no_body_limit - before ? before + left : no_body_limit;
  if (platform::Result<> appended = append(found->record, room); !appended) {
    calls_.erase(found);
    return platform::failure(appended.error());
  }
  found->received += found->record.size() - before;
  if (found->received > part.largest_record) {
    calls_.erase(found);
    return platform::failure(std::string(body_over_limit));
  }
  found->next_index += 1;
  found->last_part_at = now;
  if (part.last) {
    Call call = std::move(*found);
    calls_.erase(found);
    if (!call.consumer) return Outcome(std::move(call.record));
    return Outcome(call.consumer->finish(call.record));
  }
  if (found->consumer) {
    found->consumer->consume(found->record);
    if (found->consumer->answered_early()) {
      Call call = std::move(*found);
      calls_.erase(found);
      return Outcome(call.consumer->finish(call.record));
    }
    // What is left is a few bytes: the part's room is let go until the next.
    found->record.shrink_to_fit();
  }
  // A view's calls hold only so much beside one another.
  const auto view = part.view;
  const bool alone = std::ranges::count_if(calls_, [view](const Call& call) { return call.view == view; }) == 1;
  if (!alone && bytes_waiting(view) > most_bytes_waiting_per_view) {
    calls_.erase(std::ranges::find_if(calls_, same_call));
    return platform::failure("the calls in parts of this window hold too much");
  }
  ask_to_wake(now);
  return Outcome(Waiting{});
}

platform::Result<std::optional<std::string>> PartedBodies::add(const Part& part, const AppendBody& append,
                                                               Clock::time_point now) {
  auto outcome = take(part, append, {}, now);
  if (!outcome) return platform::failure(std::move(outcome.error()));
  if (auto* record = std::get_if<std::string>(&*outcome)) return std::optional<std::string>(std::move(*record));
  return std::optional<std::string>();
}

}  // namespace pelikent::shared
