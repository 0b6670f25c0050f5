// Downloads the web view starts by itself (DownloadStarting), routed to the
// download hook of the window that started them, with the name the download
// gives itself (its Content-Disposition; none, and the hook takes the
// address's). The hook picks the file's
// name (and may hold it with an empty file, DownloadRequested::reserved); the
// engine writes there without its own download bubble. An interruption the
// engine goes on from (InterruptReason, CanResume) is not an end: the name
// stays held and the hook hears only the real end, once. A download that
// ends without its file leaves no empty reservation of the hook's behind.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "com_ptr.hpp"
#include "window_component.hpp"
#include "platform/platform.hpp"

namespace pelikent::windows {

// Looked up at every event: the window may be gone before a long download ends.
using DownloadHookFinder = std::function<platform::DownloadHook*()>;

struct DownloadState;

// The downloads of one view that have not ended yet.
class DownloadsInFlight {
 public:
  // The engine's browser process is gone and no more events come for them:
  // each ends as interrupted, as the engine would have ended it, its empty
  // reservation removed and the hook told.
  void abandon();
  // The program ends (the tray's quit, the end of the session): each is
  // cancelled with the engine, which ends it as interrupted, and its empty
  // reservation removed at once, before the process may be ended. The hook
  // is not told: nobody is left to tell.
  void end_with_program();
  // Whether any of them has not ended yet.
  bool any() const;

 private:
  friend struct DownloadTracking;
  // Held here too: a closed view may let go of its operations, and their
  // handlers, without a last event.
  std::vector<std::shared_ptr<DownloadState>> downloads_;
};

// Every download of the view through the window's hook (DownloadStarting),
// tracked in the context's downloads in flight.
platform::Result<std::unique_ptr<WindowComponent>> make_downloads_component(const ViewContext& context);

}  // namespace pelikent::windows
