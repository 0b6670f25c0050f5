#include "bridge_channel.hpp"

#include <map>

#include "bridge_parts.hpp"
#include "codecs/json_string_literal.hpp"

namespace pelikent::windows {
namespace {

// A thread timer names no window: its procedure finds its channel by the
// timer's id.
std::map<UINT_PTR, BridgeChannel*>& channels_by_timer() {
  static std::map<UINT_PTR, BridgeChannel*> channels;
  return channels;
}

// "pelikent:<id>:" or "pelikent-part:<id>:": the call's id, to fail it with.
std::optional<std::string> call_id_of(std::wstring_view message) {
  for (std::wstring_view prefix : {std::wstring_view(L"pelikent:"), std::wstring_view(L"pelikent-part:")}) {
    if (!message.starts_with(prefix)) continue;
    std::string id;
    for (std::size_t i = prefix.size(); i < message.size() && i < prefix.size() + 20; ++i) {
      if (message[i] < L'0' || message[i] > L'9') break;
      id += static_cast<char>(message[i]);
    }
    if (!id.empty()) return id;
  }
  return std::nullopt;
}

}  // namespace

BridgeChannel::BridgeChannel(std::string window_label, BridgeHost& host,
                             shared::PartedBodies::Clock::duration time_limit)
    : window_label_(std::move(window_label)), host_(host), parted_({}, time_limit) {}

BridgeChannel::~BridgeChannel() {
  if (timer_ == 0) return;
  KillTimer(nullptr, timer_);
  channels_by_timer().erase(timer_);
}

std::optional<std::string> BridgeChannel::answer(const void* sender, Sender kind, std::string_view source,
                                                 std::wstring_view message) {
  std::optional<std::string> reply;
  try {
    reply = answer_bridge_message(window_label_, source, kind, message, host_);
    if (!reply)
      reply = answer_bridge_part(
          parted_,
          PartSender{.view = this, .sender = sender, .kind = kind, .window_label = window_label_, .source = source},
          message, host_);
  } catch (...) {
    // Out of memory in a command, or anything else: the call fails, the
    // program goes on, and what the sender's calls held is let go.
    parted_.drop_sender(this, sender);
    reply.reset();
    try {
      if (std::optional<std::string> id = call_id_of(message))
        reply = reply_message(
            *id,
            platform::Reply{.ok = false, .json = codecs::json_string_literal("the call could not be carried out")});
    } catch (...) {
    }
  }
  schedule();
  return reply;
}

void BridgeChannel::sender_gone(const void* sender) {
  if (parted_.drop_sender(this, sender) > 0) schedule();
}

void BridgeChannel::documents_gone() {
  if (parted_.drop_view(this) > 0) schedule();
}

void BridgeChannel::schedule() {
  if (timer_ != 0) {
    KillTimer(nullptr, timer_);
    channels_by_timer().erase(timer_);
    timer_ = 0;
  }
  const auto due = parted_.next_abandonment();
  if (!due) return;
  using namespace std::chrono;
  const auto wait = ceil<milliseconds>(*due - shared::PartedBodies::Clock::now());
  const UINT delay = static_cast<UINT>(std::clamp<long long>(wait.count(), USER_TIMER_MINIMUM, 24LL * 3600 * 1000));
  timer_ = SetTimer(nullptr, 0, delay, &BridgeChannel::timer_fired);
  if (timer_ != 0) channels_by_timer()[timer_] = this;
}

void CALLBACK BridgeChannel::timer_fired(HWND, UINT, UINT_PTR timer, DWORD) {
  const auto found = channels_by_timer().find(timer);
  if (found == channels_by_timer().end()) {
    KillTimer(nullptr, timer);
    return;
  }
  BridgeChannel& channel = *found->second;
  channel.parted_.drop_abandoned();
  channel.schedule();
}

}  // namespace pelikent::windows
