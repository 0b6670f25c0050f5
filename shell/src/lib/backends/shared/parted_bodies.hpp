// Large argument records cross the bridge in parts. The engine keeps more
// than one copy of a request body in this process while the request is
// handled (the message it came in, the body it made of it, the stream it
// hands over); for a body of a hundred megabytes those copies, not ours, set
// the peak. Sent in parts of a few megabytes, only the parts are copied,
// and the whole record exists once: in the buffer the parts are appended to.
//
// A call in parts is known by the web view and origin that send it and by an
// id that the calling document makes up; the parts must come in order and
// the last one is marked. Only then does the command see the record, so the
// access check and the command are exactly those of a call in one piece.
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

  struct Part {
    const void* view = nullptr;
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

 private:
  struct Call {
    const void* view;
    std::string origin;
    std::string call;
    std::string command;
    std::size_t next_index;
    Clock::time_point last_part_at;
    std::string record;
  };
  std::vector<Call> calls_;
};

}  // namespace pelikent::shared
