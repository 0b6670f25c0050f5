// The bridge of one web view: every web message of its documents (the top
// one's and each frame's, each at its own event) comes here, a whole call to
// answer_bridge_message, a part to answer_bridge_part with this view's calls
// in parts. Those calls are dropped with what they hold as soon as their
// document is gone (its frame destroyed, the view on a new page, the window
// closed) or their next part is late, by a timer of the UI thread, whether
// or not another message comes. UI thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "backends/shared/parted_bodies.hpp"
#include "bridge.hpp"
#include "webview2_header.hpp"

namespace pelikent::windows {

class BridgeChannel {
 public:
  BridgeChannel(std::string window_label, BridgeHost& host,
                shared::PartedBodies::Clock::duration time_limit = shared::PartedBodies::abandoned_after);
  ~BridgeChannel();
  BridgeChannel(const BridgeChannel&) = delete;
  BridgeChannel& operator=(const BridgeChannel&) = delete;

  // The reply to a message that `sender` (the top document's web view, or a
  // frame; `kind` says which) posted from the document at `source`; nothing
  // for a message that is no bridge call. Nothing thrown inside gets out:
  // the call fails.
  std::optional<std::string> answer(const void* sender, Sender kind, std::string_view source,
                                    std::wstring_view message);

  // The sender's document is gone (a frame destroyed or on a new page).
  void sender_gone(const void* sender);
  // Every document of the view is gone (a new top-level page, the renderer ended).
  void documents_gone();

  std::size_t calls_waiting() const { return parted_.pending(); }
  std::size_t bytes_waiting() const { return parted_.bytes_waiting(this); }

 private:
  void schedule();
  static void CALLBACK timer_fired(HWND, UINT, UINT_PTR timer, DWORD);

  std::string window_label_;
  BridgeHost& host_;
  shared::PartedBodies parted_;
  UINT_PTR timer_ = 0;
};

}  // namespace pelikent::windows
