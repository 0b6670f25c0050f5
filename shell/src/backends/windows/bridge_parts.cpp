#include "bridge_parts.hpp"

#include <limits>

#include "codecs/json_string_literal.hpp"
#include "wide_text.hpp"
#include "webview2_header.hpp"

namespace pelikent::windows {
namespace {

constexpr std::string_view prefix = "pelikent-part:";
constexpr std::wstring_view wide_prefix = L"pelikent-part:";
// Far more than a head needs: a message with no line break this early is no part.
constexpr std::size_t longest_head = 512;

std::optional<std::size_t> number_of(std::string_view text) { return shared::claimed_number(text); }

std::string failure_reply(std::string_view id, std::string_view why) {
  return reply_message(id, platform::Reply{.ok = false, .json = codecs::json_string_literal(why)});
}

}  // namespace

std::optional<BridgePart> parse_bridge_part(std::string_view head) {
  if (!head.starts_with(prefix) || !head.ends_with('\n')) return std::nullopt;
  std::string_view rest = head.substr(prefix.size(), head.size() - prefix.size() - 1);
  // <id>:<command>:<index>:<whole>:<last>; the command is percent-encoded, so it holds no colon.
  std::string_view fields[5];
  for (std::size_t n = 0; n < 5; ++n) {
    const std::size_t colon = n < 4 ? rest.find(':') : rest.size();
    if (colon == std::string_view::npos) return std::nullopt;
    fields[n] = rest.substr(0, colon);
    rest.remove_prefix(n < 4 ? colon + 1 : colon);
  }
  // The id and the command are read as a whole call's are.
  std::optional<BridgeCall> call =
      parse_bridge_message("pelikent:" + std::string(fields[0]) + ":" + std::string(fields[1]) + "\n");
  const std::optional<std::size_t> index = number_of(fields[2]);
  const std::optional<std::size_t> whole = number_of(fields[3]);
  if (!call || !index || !whole || (fields[4] != "0" && fields[4] != "1")) return std::nullopt;
  return BridgePart{.id = std::move(call->id),
                    .command = std::move(call->command),
                    .index = *index,
                    .whole_units = *whole,
                    .last = fields[4] == "1"};
}

std::string part_taken_message(std::string_view id, std::size_t index) {
  return "{\"pelikent_reply\":\"" + std::string(id) + "\",\"taken\":" + std::to_string(index) + "}";
}

platform::Result<> append_utf8(std::string& record, std::wstring_view text, std::size_t limit) {
  if (text.empty()) return {};
  if (record.size() > limit || text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    return platform::failure(std::string(shared::body_over_limit));
  const std::size_t room = limit - record.size();
  if (utf8_size_up_to(text, room) > room) return platform::failure(std::string(shared::body_over_limit));
  const int units = static_cast<int>(text.size());
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), units, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return platform::failure("a part could not be read as text");
  // Converted straight into the record: no copy of the part beside it.
  const std::size_t at = record.size();
  record.resize(at + static_cast<std::size_t>(bytes));
  WideCharToMultiByte(CP_UTF8, 0, text.data(), units, record.data() + at, bytes, nullptr, nullptr);
  return {};
}

std::optional<std::string> answer_bridge_part(shared::PartedBodies& parted, const PartSender& from,
                                              std::wstring_view message, BridgeHost& host) {
  if (!message.starts_with(wide_prefix)) return std::nullopt;
  const std::size_t newline = message.substr(0, longest_head).find(L'\n');
  if (newline == std::wstring_view::npos) return std::nullopt;
  // Only the head is read before the part is judged.
  std::optional<BridgePart> part = parse_bridge_part(utf8_from_wide(message.substr(0, newline + 1)));
  if (!part) return std::nullopt;
  const platform::Caller caller = caller_for(from.window_label, from.source, from.kind);
  const platform::Result<platform::Admission> admission = host.admit(caller, part->command);
  if (!admission) return failure_reply(part->id, admission.error());
  const std::size_t limit = admission->largest_record;
  const std::wstring_view text = message.substr(newline + 1);
  // A part longer than the script makes one, or than its whole, is not
  // taken, and its call ends with it.
  const std::optional<std::string_view> unfit =
      text.size() > shared::part_units  ? std::optional(longer_than_a_part)
      : text.size() > part->whole_units ? std::optional(std::string_view("a part is longer than its whole record"))
                                        : std::nullopt;
  // Each UTF-16 unit is at least one byte of UTF-8 and at most three.
  const std::size_t whole = part->whole_units;
  const shared::PartedBodies::Part taken{.view = from.view,
                                         .sender = from.sender,
                                         .origin = caller.origin,
                                         .call = part->id,
                                         .command = part->command,
                                         .index = part->index,
                                         .last = part->last,
                                         .whole_size_least = whole,
                                         .whole_size_bound = whole > limit ? limit : whole * 3,
                                         .largest_record = limit};
  // The file commands take their record as it comes (decoded into the file
  // part by part); the others have it gathered whole.
  platform::Result<shared::PartedBodies::Outcome> outcome = parted.take(
      taken, shared::PartedBodies::AppendPart([&](std::string& so_far, std::size_t room) -> platform::Result<> {
        if (unfit) return platform::failure(std::string(*unfit));
        return append_utf8(so_far, text, room);
      }),
      [&] { return host.open_parted(caller, part->command); });
  if (!outcome && outcome.error() == shared::body_over_limit) {
    platform::Reply refused = host.oversized(caller, part->command, limit);
    refused.ok = false;
    return reply_message(part->id, refused);
  }
  if (!outcome) return failure_reply(part->id, outcome.error());
  if (std::holds_alternative<shared::PartedBodies::Waiting>(*outcome)) return part_taken_message(part->id, part->index);
  if (auto* consumed = std::get_if<platform::Reply>(&*outcome)) return reply_message(part->id, *consumed);
  std::string& args = std::get<std::string>(*outcome);
  if (args.empty()) args = "{}";
  std::optional<platform::Reply> reply = host.call(caller, part->command, args);
  if (!reply) return failure_reply(part->id, "unknown command: " + part->command);
  return reply_message(part->id, *reply);
}

}  // namespace pelikent::windows
