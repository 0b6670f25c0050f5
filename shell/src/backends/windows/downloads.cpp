#include "downloads.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "com_callback.hpp"
#include "content_disposition.hpp"
#include "text.hpp"

namespace pelikent::windows {

struct DownloadState {
  DownloadHookFinder find_hook;
  std::string url;
  std::filesystem::path destination;
  bool reserved = false;  // the hook made the file at destination to hold the name
  bool ended = false;
  int resumes = 0;  // Resume calls of the shell's own
  EventRegistrationToken token{};
  // Until it ends, to cancel it with the program; let go then (its handler
  // holds this state).
  ComPtr<ICoreWebView2DownloadOperation> operation;
};

struct DownloadTracking {
  static void add(DownloadsInFlight& in_flight, const std::shared_ptr<DownloadState>& state) {
    std::erase_if(in_flight.downloads_, [](const std::shared_ptr<DownloadState>& held) { return held->ended; });
    in_flight.downloads_.push_back(state);
  }
};

namespace {

// A path made of "..\\x\\CON.pdf" or "C:CON.pdf" would offer the hook only
// what follows the last separator; kept whole, the server's name is cleaned
// by the hook as a whole, as on every other system.
std::string as_one_component(std::string name) {
  for (char& c : name)
    if (c == '\\' || c == '/' || c == ':') c = '-';
  return name;
}

// "rapor (1).pdf" → "rapor.pdf": the engine numbers a name its folder holds
// already, " (n)" before the extension. Anything else stays as it is.
std::wstring without_engine_number(const std::wstring& name) {
  const std::size_t dot = name.rfind(L'.');
  const std::size_t end = dot == std::wstring::npos || dot == 0 ? name.size() : dot;
  if (end == 0 || name[end - 1] != L')') return name;
  const std::size_t open = name.rfind(L" (", end - 1);
  if (open == std::wstring::npos || open == 0 || open + 2 >= end - 1) return name;
  for (std::size_t i = open + 2; i < end - 1; ++i)
    if (name[i] < L'0' || name[i] > L'9') return name;
  return name.substr(0, open) + name.substr(end);
}

platform::DownloadHook* hook_of(const DownloadHookFinder& find) {
  platform::DownloadHook* hook = find ? find() : nullptr;
  return hook != nullptr && *hook ? hook : nullptr;
}

void remove_if_empty(const std::filesystem::path& path) {
  std::error_code ignored;
  if (std::filesystem::is_regular_file(path, ignored) && std::filesystem::file_size(path, ignored) == 0)
    std::filesystem::remove(path, ignored);
}

// The download has ended (`path`: where the engine says it wrote it):
// heard once.
void download_ended(DownloadState& state, bool success, std::filesystem::path path) {
  if (std::exchange(state.ended, true)) return;
  state.operation.reset();
  if (!success && state.reserved) remove_if_empty(state.destination);
  platform::DownloadHook* hook = hook_of(state.find_hook);
  if (hook == nullptr) return;
  platform::DownloadFinished finished{state.url, std::nullopt, success};
  std::error_code ignored;
  if (!path.empty() && (success || std::filesystem::exists(path, ignored))) finished.path = path;
  platform::DownloadEvent event = std::move(finished);
  (*hook)(event);
}

// Interrupted for one of these, a download "may automatically resume
// without you calling any methods" (CanResume), from the start again.
bool resumes_by_itself(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason) {
  return reason == COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_NO_RANGE ||
         reason == COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_HASH_MISMATCH ||
         reason == COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_TOO_SHORT;
}

// The shell hides the engine's own download bubble, where the user would
// resume one; it resumes an interrupted download itself this often.
constexpr int resumes_of_the_shell = 3;

// An interruption that is not the end: the engine goes on by itself, or
// the shell has asked it to. Until the download truly ends, its name stays
// held and its handler registered, or a later file of the same name would
// be written over when it completes.
bool goes_on(DownloadState& state, ICoreWebView2DownloadOperation* operation) {
  COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
  if (FAILED(operation->get_InterruptReason(&reason))) return false;
  if (reason == COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED) return false;
  if (resumes_by_itself(reason)) return true;
  BOOL can_resume = FALSE;
  if (FAILED(operation->get_CanResume(&can_resume)) || !can_resume) return false;
  if (state.resumes >= resumes_of_the_shell) return false;
  ++state.resumes;
  return SUCCEEDED(operation->Resume());
}

HRESULT on_state_changed(const std::shared_ptr<DownloadState>& state, ICoreWebView2DownloadOperation* operation) {
  COREWEBVIEW2_DOWNLOAD_STATE now = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  if (FAILED(operation->get_State(&now)) || now == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) return S_OK;
  // The handler stays registered: removing it here would free the very
  // handler that is running.
  if (state->ended) return S_OK;
  if (now == COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED && goes_on(*state, operation)) return S_OK;
  const bool success = now == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED;
  std::filesystem::path path = state->destination;
  EngineString written;
  if (SUCCEEDED(operation->get_ResultFilePath(written.put())) && !written.view().empty())
    path = std::filesystem::path(std::wstring(written.view()));
  download_ended(*state, success, std::move(path));
  return S_OK;
}

HRESULT on_download_starting(const DownloadHookFinder& find_hook, const std::shared_ptr<DownloadsInFlight>& in_flight,
                             ICoreWebView2DownloadStartingEventArgs* args) {
  platform::DownloadHook* hook = hook_of(find_hook);
  if (hook == nullptr) return S_OK;  // the engine's own handling
  ComPtr<ICoreWebView2DownloadOperation> operation;
  if (FAILED(args->get_DownloadOperation(operation.put())) || !operation) return S_OK;
  auto state = std::make_shared<DownloadState>();
  state->find_hook = find_hook;
  EngineString uri;
  if (SUCCEEDED(operation->get_Uri(uri.put()))) state->url = uri.utf8();
  // The name the download itself gives, from its Content-Disposition; then
  // the engine's own choice (it names an address without one from the
  // response's type, /api/disa-aktar?id=5 as hasta-listesi.xlsx), its file
  // name alone and without the number the engine gave it for a name taken
  // in its own folder; none, and the hook names it from its address.
  EngineString disposition;
  std::filesystem::path proposed;
  if (SUCCEEDED(operation->get_ContentDisposition(disposition.put())))
    if (auto name = content_disposition_file_name(utf8(disposition.view())))
      proposed = std::filesystem::path(wide(as_one_component(*name)));
  EngineString engine_path;
  if (proposed.empty() && SUCCEEDED(args->get_ResultFilePath(engine_path.put())))
    proposed = std::filesystem::path(
        without_engine_number(std::filesystem::path(std::wstring(engine_path.view())).filename().wstring()));

  // top_level and user_gesture stay false: DownloadStarting names neither
  // the frame nor the navigation a download came of, nor a gesture (its
  // args hold the operation, Cancel, ResultFilePath and Handled; the
  // operation its address, headers' values, sizes and state). So the hook
  // refuses one from a host the window may not show and hands nothing out.
  // The window's own top-level navigation to such a host is refused earlier,
  // at NavigationStarting (each redirect hop too), before it could become a
  // download.
  platform::DownloadEvent event = platform::DownloadRequested{state->url, proposed, false};
  (*hook)(event);
  const auto& requested = std::get<platform::DownloadRequested>(event);
  if (requested.refused) {
    // Not from where the window may go: nothing is written, nothing told.
    args->put_Cancel(TRUE);
    args->put_Handled(TRUE);
    return S_OK;
  }
  state->destination = requested.destination;
  state->reserved = requested.reserved;
  if (!state->destination.empty()) args->put_ResultFilePath(state->destination.c_str());
  // The shell tells the user itself; no download bubble of the engine's.
  args->put_Handled(TRUE);
  state->operation = operation;
  if (in_flight) DownloadTracking::add(*in_flight, state);

  auto changed = PELIKENT_CALLBACK(
      ICoreWebView2StateChangedEventHandler,
      [state](ICoreWebView2DownloadOperation* sender, IUnknown*) { return on_state_changed(state, sender); });
  return operation->add_StateChanged(changed.get(), &state->token);
}

}  // namespace

void DownloadsInFlight::abandon() {
  for (const std::shared_ptr<DownloadState>& state : std::exchange(downloads_, {})) download_ended(*state, false, {});
}

bool DownloadsInFlight::any() const {
  return std::any_of(downloads_.begin(), downloads_.end(),
                     [](const std::shared_ptr<DownloadState>& state) { return !state->ended; });
}

void DownloadsInFlight::end_with_program() {
  for (const std::shared_ptr<DownloadState>& state : std::exchange(downloads_, {})) {
    if (std::exchange(state->ended, true)) continue;
    // Cancel: the engine stops writing and ends it as interrupted
    // (COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED).
    if (ComPtr<ICoreWebView2DownloadOperation> operation = std::move(state->operation)) operation->Cancel();
    if (state->reserved) remove_if_empty(state->destination);
  }
}

namespace {

class DownloadsComponent final : public WindowComponent {
 public:
  HRESULT attach(ICoreWebView2* view, DownloadHookFinder find_hook, std::shared_ptr<DownloadsInFlight> in_flight);

 private:
  EngineRegistration starting_;
};

HRESULT DownloadsComponent::attach(ICoreWebView2* view, DownloadHookFinder find_hook,
                                   std::shared_ptr<DownloadsInFlight> in_flight) {
  ComPtr<ICoreWebView2_4> view4 = ComPtr<ICoreWebView2>(view).query<ICoreWebView2_4>(IID_ICoreWebView2_4);
  if (!view4) return E_NOINTERFACE;
  auto handler = PELIKENT_CALLBACK(ICoreWebView2DownloadStartingEventHandler,
                                   [find_hook = std::move(find_hook), in_flight = std::move(in_flight)](
                                       ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
                                     return on_download_starting(find_hook, in_flight, args);
                                   });
  return starting_.add(view4.get(), &ICoreWebView2_4::add_DownloadStarting, &ICoreWebView2_4::remove_DownloadStarting,
                       handler.get());
}

}  // namespace

platform::Result<std::unique_ptr<WindowComponent>> make_downloads_component(const ViewContext& context) {
  // Without the handler the engine would save files past the hook, where
  // it likes: the window cannot go on.
  auto component = std::make_unique<DownloadsComponent>();
  const HRESULT attached = component->attach(context.view, context.download_hook, context.downloads);
  if (FAILED(attached)) return platform::failure(registration_failure(context, "DownloadStarting", attached));
  return component;
}

}  // namespace pelikent::windows
