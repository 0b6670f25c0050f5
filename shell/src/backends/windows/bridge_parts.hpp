// Argument records in parts over web messages. The engine hands the host a
// message whole, as UTF-16 (two bytes a character), beside its own JSON form
// of it; a record of hundreds of megabytes in one message is several times
// its size in this process, and a message of about 500 MB has been seen to
// take the host down. So bridge.js sends a record longer than a few MiB as
// parts of it, one message each, the next only once this side has taken the
// one before:
//
//   "pelikent-part:<call id>:<percent-encoded command>:<index>:<whole length>:<1 on the last, else 0>\n<part>"
//
// with the whole record's length in UTF-16 units. Every part is judged as a
// whole call is (the sending frame's origin, the access check, the record
// limit) before a character of it is copied, and is put to the shared
// parted bodies (backends/shared/parted_bodies.hpp), which own the order, the
// limits on what waits and the record. A part taken is answered
// {"pelikent_reply":"<id>","taken":<index>}; a refusal, an oversized record
// and the command's own reply settle the call as a whole call's would.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "backends/shared/parted_bodies.hpp"
#include "bridge.hpp"

namespace pelikent::windows {

struct BridgePart {
  std::string id;  // decimal digits
  std::string command;
  std::size_t index = 0;
  std::size_t whole_units = 0;
  bool last = false;
};

// The head of a part, up to and with its line break.
std::optional<BridgePart> parse_bridge_part(std::string_view head);

std::string part_taken_message(std::string_view id, std::size_t index);

// Where a part comes from: the view's calls (`view`) and the document that
// sent it within the view (`sender`: the top document's view or a frame).
struct PartSender {
  const void* view = nullptr;
  const void* sender = nullptr;
  // Whether that document is the top one or a frame's.
  Sender kind = Sender::frame;
  const std::string& window_label;
  std::string_view source;
};

// The reply to a part message, as the engine hands it over: taken, or the
// call's settlement (refused, oversized, dropped, or the command's reply once
// the last part has come). Nothing for a message that is no part.
std::optional<std::string> answer_bridge_part(shared::PartedBodies& parted, const PartSender& from,
                                              std::wstring_view message, BridgeHost& host);

// Appends `text` as UTF-8 to `record`, unless that would make it longer than
// `limit` bytes (body_over_limit, nothing appended).
platform::Result<> append_utf8(std::string& record, std::wstring_view text, std::size_t limit);

}  // namespace pelikent::windows
