// Large argument records cross the bridge in parts. The engine keeps more
// than one copy of a request body in this process while the request is
// handled (the message it came in, the body it made of it, the stream it
// hands over); for a body of a hundred megabytes those copies, not ours, set
// the peak. Sent in parts of a few megabytes, only the parts are copied,
// and the whole record exists once: in the buffer the parts are appended to.
//
// A call in parts is known by the web view and origin that send it (and the
// frame, where the engine names it) and by an id that the calling document
// makes up; the parts must come in order and the last one is marked. Only
// then does the command see the record, so the access check and the command
// are exactly those of a call in one piece.
//
// A call whose document went away, or whose next part is late, is dropped
// with what it holds: by the backend when the engine says so (drop_view,
// drop_sender), and by the clock (drop_abandoned, at next_abandonment()).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "backends/shared/body_limit.hpp"

namespace pelikent::shared {

class PartedBodies {
 public:
  using Clock = std::chrono::steady_clock;
  // A call whose next part has not come for this long is dropped.
  static constexpr Clock::duration abandoned_after = std::chrono::seconds(60);
  // Calls of one web view that may wait for their parts at once. The page
  // sends its calls in parts one after the other, so only several
  // documents of one view ever have more than one waiting.
  static constexpr std::size_t most_waiting_per_view = 8;
  // Bytes the waiting calls of one web view may hold together (their
  // buffers as reserved): one record of the largest limit and room beside it.
  static constexpr std::size_t most_bytes_waiting_per_view = std::size_t{512} << 20;

  explicit PartedBodies(Clock::duration time_limit = abandoned_after) : time_limit_(time_limit) {}

  struct Part {
    const void* view = nullptr;
    // The frame within the view that sends, where the engine tells frames
    // apart: the parts of one call must all come from it.
    const void* sender = nullptr;
    std::string origin;
    std::string call;     // the document's id of the call
    std::string command;  // must stay the same over the parts
    std::size_t index = 0;
    bool last = false;
    // What the page says of the whole record's length: at least
    // `whole_size_least` bytes (its UTF-16 units), at most
    // `whole_size_bound`. Untrusted: the bound sizes a reservation only,
    // never past `largest_record`.
    std::size_t whole_size_least = 0;
    std::size_t whole_size_bound = 0;
    // The admission's limit: a record that claims more, or grows past it,
    // fails with body_over_limit and drops the call.
    std::size_t largest_record = no_body_limit;
  };
  // Appends the part's bytes to the record.
  using AppendBody = std::function<platform::Result<>(std::string& record)>;

  // The whole record once the last part has come, nothing before. A part
  // that does not follow the one before fails and drops the call.
  platform::Result<std::optional<std::string>> add(const Part& part, const AppendBody& append,
                                                   Clock::time_point now = Clock::now());

  std::size_t pending() const { return calls_.size(); }
  // What the waiting calls of `view` hold, in bytes of their buffers.
  std::size_t bytes_waiting(const void* view) const;

  // Drops the calls of a view whose documents are gone, or of one sender in
  // it; gives how many.
  std::size_t drop_view(const void* view);
  std::size_t drop_sender(const void* view, const void* sender);
  // Drops the calls whose next part is late at `now`.
  std::size_t drop_abandoned(Clock::time_point now = Clock::now());
  // When the first waiting call is late, if one waits.
  std::optional<Clock::time_point> next_abandonment() const;

 private:
  struct Call {
    const void* view;
    const void* sender;
    std::string origin;
    std::string call;
    std::string command;
    std::size_t next_index;
    Clock::time_point last_part_at;
    std::string record;
  };
  Clock::duration time_limit_;
  std::vector<Call> calls_;
};

}  // namespace pelikent::shared
