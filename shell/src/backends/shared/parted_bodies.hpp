// Large argument records cross the bridge in parts. The engine keeps more
// than one copy of a request body (or message) in this process while it is
// handled; sent in parts of a few megabytes, only the parts are copied.
//
// A call in parts is known by the web view and origin that send it (and the
// frame, where the engine names it) and by an id that the calling document
// makes up; the parts must come in order and the last one is marked. The access check runs on the first part, exactly
// as for a call in one piece. Then one of two roads, chosen at the first
// part by the command (platform::Application::open_parted_call):
//
//   - the command takes its record as it comes (a platform::RecordConsumer,
//     the file commands): each part is handed to it as soon as it has been
//     read, after what it left of the part before, and the whole record is
//     never held; the consumer's reply answers the last part, or the part
//     after which the consumer's answer is settled (a record it refuses
//     half-way);
//   - otherwise the parts are gathered, and the whole record answers the
//     last part, for the backend to hand to on_command.
//
// How a backend uses it (the GTK bridge, bridge.cpp, is the example):
//   1. admit the call on its first part (window, origin, command) and take
//      the record limit from the admission;
//   2. fill a Part from the request or message, and call take() with a
//      function that appends the part's bytes (UTF-8) to the string it is
//      given, and a function that opens the consumer (it calls
//      Application::open_parted_call with the App and the Caller; empty, or
//      returning nothing, gathers the record);
//   3. answer by the outcome: Waiting → "part taken" (the page sends the
//      next one), std::string → call on_command with it as for a call in one
//      piece, platform::Reply → send it; a failure whose text is
//      body_over_limit → Application::on_oversized_call, any other failure
//      → a refusal with that text;
//   4. give it a way to wake up (the constructor's WakeUp: a one-shot timer
//      of the UI thread that calls drop_abandoned()), so that a call whose
//      page or frame went away is dropped on time, with what its consumer
//      made (a file being written), even when no other call comes (or arm
//      its own timer at next_abandonment()); and call drop_view() when a web
//      view goes or its top-level document is replaced, and drop_document()
//      (or drop_sender()) as soon as a frame's document goes: the frame
//      navigates, is removed, or its document is replaced. A call never
//      outlives the document that made it; what its consumer made (a file
//      being staged) goes with it at once.
//
// Documents: a backend that can tell a frame (`sender`) and which of its
// documents sends (`document`, a number the backend gives each document of
// the frame, rising) names both in each Part. The parts of one call must come
// from one document, and drop_document(view, sender, document) drops that
// document's calls and those of the frame's earlier documents, never a later
// one's: a late word that a document went cannot cost its successor a call.
// A backend that tells no documents leaves `document` 0 and calls
// drop_sender() when the frame's document goes.
// add() is take() without consumers, for a backend that gathers every
// record whole.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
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
  // Bytes the waiting calls of one web view may hold in this process
  // (gathered records, what consumers keep). A call alone in its view may
  // always reach its own record limit; beside others it may not pass this.
  static constexpr std::size_t most_bytes_waiting_per_view = std::size_t{64} << 20;

  struct Part {
    const void* view = nullptr;
    // The frame within the view that sends, where the engine tells frames
    // apart: the parts of one call must all come from it.
    const void* sender = nullptr;
    // Which document of the sender, where the backend numbers them (see above).
    std::uint64_t document = 0;
    std::string origin;
    std::string call;     // the document's id of the call
    std::string command;  // must stay the same over the parts
    std::size_t index = 0;
    bool last = false;
    // What the page says of the whole record's length: at least
    // `whole_size_least` bytes (its UTF-16 units), at most
    // `whole_size_bound`. Untrusted: the bound sizes a reservation only,
    // never past `largest_record`, and only for a record gathered whole.
    std::size_t whole_size_least = 0;
    std::size_t whole_size_bound = 0;
    // The admission's limit: a record that claims more, or grows past it,
    // fails with body_over_limit and drops the call.
    std::size_t largest_record = no_body_limit;
  };
  // Appends the part's bytes to the string (UTF-8).
  using AppendBody = std::function<platform::Result<>(std::string& record)>;
  // The same, told how long `text` may grow: what it holds and the rest of
  // the record's limit (a reader that can refuse a part unread uses it).
  using AppendPart = std::function<platform::Result<>(std::string& text, std::size_t room)>;
  // Called at a call's first part: the command's consumer, or nothing.
  using OpenConsumer = std::function<std::unique_ptr<platform::RecordConsumer>()>;
  // Asks the backend to call drop_abandoned() once, after this long.
  using WakeUp = std::function<void(Clock::duration after)>;

  // More parts to come.
  struct Waiting {};
  // The whole record (gathered), or the consumer's reply.
  using Outcome = std::variant<Waiting, std::string, platform::Reply>;

  explicit PartedBodies(WakeUp wake_up = {}, Clock::duration time_limit = abandoned_after)
      : wake_up_(std::move(wake_up)), time_limit_(time_limit) {}

  // Takes one part. A part that does not follow the one before fails and
  // drops the call; so does a failed read, a record past its limit, and a
  // view whose waiting calls would hold more than allowed.
  platform::Result<Outcome> take(const Part& part, const AppendPart& append, const OpenConsumer& open,
                                 Clock::time_point now = Clock::now());
  platform::Result<Outcome> take(const Part& part, const AppendBody& append, const OpenConsumer& open,
                                 Clock::time_point now = Clock::now());

  // take() with every record gathered: the whole record once the last part
  // has come, nothing before.
  platform::Result<std::optional<std::string>> add(const Part& part, const AppendBody& append,
                                                   Clock::time_point now = Clock::now());

  // The wake-up: drops the calls not heard of for the time limit, and asks
  // to be woken again for the next one due; gives how many. take() drops
  // them too.
  std::size_t drop_abandoned(Clock::time_point now = Clock::now());
  // Drops every call of a web view whose documents are gone, or of one
  // sender in it; gives how many.
  std::size_t drop_view(const void* view);
  std::size_t drop_sender(const void* view, const void* sender);
  // Drops the calls of `sender`'s document numbered `document` and of its
  // documents before it; gives how many.
  std::size_t drop_document(const void* view, const void* sender, std::uint64_t document);
  // When the first waiting call is late, if one waits.
  std::optional<Clock::time_point> next_abandonment() const;

  std::size_t pending() const { return calls_.size(); }
  // What the waiting calls of `view` hold.
  std::size_t bytes_waiting(const void* view) const;

 private:
  struct Call {
    const void* view;
    const void* sender;
    std::uint64_t document;
    std::string origin;
    std::string call;
    std::string command;
    std::size_t next_index;
    Clock::time_point last_part_at;
    std::size_t received = 0;  // bytes of the record so far
    std::string record;        // gathered, or what the consumer left
    std::unique_ptr<platform::RecordConsumer> consumer;
  };
  static std::size_t held(const Call& call);
  std::size_t expire(Clock::time_point now);
  void ask_to_wake(Clock::time_point now);

  std::vector<Call> calls_;
  WakeUp wake_up_;
  Clock::duration time_limit_;
  std::optional<Clock::time_point> wake_at_;  // the earliest wake-up asked for
};

}  // namespace pelikent::shared
