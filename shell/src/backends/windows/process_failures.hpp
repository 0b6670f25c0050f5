// What a window does when a process of the engine fails (ProcessFailed),
// each kind as the engine documents it:
// - RENDER_PROCESS_EXITED: the page's renderer ended and the engine shows
//   its error page. The window loads its page again (the last address that
//   committed), from the loop, within the reload limit
//   (shared::CrashRecovery).
// - RENDER_PROCESS_UNRESPONSIVE: raised every few seconds while the page
//   hangs. Once it has hung for a while (shared::UnresponsivePage) the user
//   is asked, from the loop, whether to wait or to load it again; the
//   engine's own Reload does it (a script sent into a hung page cannot
//   run), within the same limit, and past the limit nobody is asked. A
//   script sent with the question completes only once the renderer runs
//   scripts again: then the page has recovered and the question closes.
//   Nothing is reloaded unasked.
// - FRAME_RENDER_PROCESS_EXITED: the renderer of some frames ended; the
//   engine shows an error page in them and names them
//   (FrameInfosForFailedProcess). The top document, which the reference
//   says to recover them through, loads each again by its name (or its
//   address); where it finds them not all (a frame in a frame), or the
//   runtime names none, the page loads again. Within the same limit.
// - BROWSER_PROCESS_EXITED: the view is closed for good; the window's
//   owner makes the engine and a new view again.
// Other kinds (the GPU or a utility process) the engine recovers from by
// itself.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backends/shared/crash_recovery.hpp"
#include "backends/shared/unresponsive_page.hpp"
#include "com_ptr.hpp"
#include "hang_question.hpp"
#include "ui_thread.hpp"

namespace pelikent::windows {

struct ProcessFailureActions {
  // Where a reload after the renderer's end goes.
  std::function<std::string()> reload_address;
  // The engine's browser process is gone: this view is closed for good.
  std::function<void()> browser_process_exited;
  // The window a question about the page belongs to.
  HWND owner = nullptr;
};

class ProcessFailures {
 public:
  // Registers the view's ProcessFailed handler; the handler and the reloads
  // it asked for and not yet made end with the returned object.
  static std::unique_ptr<ProcessFailures> attach(ICoreWebView2* view, UiThread& ui, ProcessFailureActions actions);
  ~ProcessFailures();
  ProcessFailures(const ProcessFailures&) = delete;
  ProcessFailures& operator=(const ProcessFailures&) = delete;

 private:
  ProcessFailures(ICoreWebView2* view, UiThread& ui, ProcessFailureActions actions);
  void failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
  // Frames' renderer ended: `frames` their names and addresses, as the
  // engine gave them (none: it named none).
  void frames_failed(std::vector<std::pair<std::string, std::string>> frames);
  // The page hangs: the question, from the loop.
  void ask();
  // `reload` from the loop, not from inside the engine's own event.
  void later(std::function<void(ICoreWebView2&)> reload);

  ComPtr<ICoreWebView2> view_;
  UiThread& ui_;
  ProcessFailureActions actions_;
  EventRegistrationToken token_{};
  std::shared_ptr<ProcessFailures*> self_;  // what the handler and the loop's tasks reach it by
  shared::CrashRecovery reloads_;
  shared::UnresponsivePage hang_;
  // Shared with a question that is open: the window may go meanwhile.
  std::shared_ptr<HangQuestion> question_ = std::make_shared<HangQuestion>();
  bool asking_ = false;
  int probe_ = 0;  // which question the page's answer belongs to
};

}  // namespace pelikent::windows
