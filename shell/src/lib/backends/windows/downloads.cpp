#include "downloads.hpp"

#include <memory>
#include <string>
#include <utility>

#include "com_callback.hpp"
#include "text.hpp"

namespace pelikent::windows {
namespace {

struct DownloadState {
  DownloadHookFinder find_hook;
  std::string url;
  std::filesystem::path destination;
  bool reserved = false;  // the hook made the file at destination to hold the name
  bool ended = false;
  EventRegistrationToken token{};
};

platform::DownloadHook* hook_of(const DownloadHookFinder& find) {
  platform::DownloadHook* hook = find ? find() : nullptr;
  return hook != nullptr && *hook ? hook : nullptr;
}

void remove_if_empty(const std::filesystem::path& path) {
  std::error_code ignored;
  if (std::filesystem::is_regular_file(path, ignored) && std::filesystem::file_size(path, ignored) == 0)
    std::filesystem::remove(path, ignored);
}

HRESULT on_state_changed(const std::shared_ptr<DownloadState>& state, ICoreWebView2DownloadOperation* operation) {
  COREWEBVIEW2_DOWNLOAD_STATE now = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  if (FAILED(operation->get_State(&now)) || now == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) return S_OK;
  // Heard once. The handler stays registered: removing it here would free
  // the very handler that is running.
  if (std::exchange(state->ended, true)) return S_OK;
  const bool success = now == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED;
  std::filesystem::path path = state->destination;
  EngineString written;
  if (SUCCEEDED(operation->get_ResultFilePath(written.put())) && !written.view().empty())
    path = std::filesystem::path(std::wstring(written.view()));
  if (!success && state->reserved) remove_if_empty(state->destination);
  platform::DownloadHook* hook = hook_of(state->find_hook);
  if (hook == nullptr) return S_OK;
  platform::DownloadFinished finished{state->url, std::nullopt, success};
  std::error_code ignored;
  if (!path.empty() && (success || std::filesystem::exists(path, ignored))) finished.path = path;
  platform::DownloadEvent event = std::move(finished);
  (*hook)(event);
  return S_OK;
}

HRESULT on_download_starting(const DownloadHookFinder& find_hook, ICoreWebView2DownloadStartingEventArgs* args) {
  platform::DownloadHook* hook = hook_of(find_hook);
  if (hook == nullptr) return S_OK;  // the engine's own handling
  ComPtr<ICoreWebView2DownloadOperation> operation;
  if (FAILED(args->get_DownloadOperation(operation.put())) || !operation) return S_OK;
  auto state = std::make_shared<DownloadState>();
  state->find_hook = find_hook;
  EngineString uri;
  if (SUCCEEDED(operation->get_Uri(uri.put()))) state->url = uri.utf8();
  EngineString proposed;
  args->get_ResultFilePath(proposed.put());

  platform::DownloadEvent event =
      platform::DownloadRequested{state->url, std::filesystem::path(std::wstring(proposed.view())), false};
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

  auto changed = PELIKENT_CALLBACK(ICoreWebView2StateChangedEventHandler,
                                   [state](ICoreWebView2DownloadOperation* sender, IUnknown*) {
                                     return on_state_changed(state, sender);
                                   });
  return operation->add_StateChanged(changed.get(), &state->token);
}

}  // namespace

HRESULT handle_downloads(ICoreWebView2* view, DownloadHookFinder find_hook) {
  ComPtr<ICoreWebView2_4> view4 = ComPtr<ICoreWebView2>(view).query<ICoreWebView2_4>(IID_ICoreWebView2_4);
  if (!view4) return E_NOINTERFACE;
  auto handler = PELIKENT_CALLBACK(ICoreWebView2DownloadStartingEventHandler,
                                   [find_hook = std::move(find_hook)](ICoreWebView2*,
                                                                      ICoreWebView2DownloadStartingEventArgs* args) {
                                     return on_download_starting(find_hook, args);
                                   });
  EventRegistrationToken token{};
  return view4->add_DownloadStarting(handler.get(), &token);
}

}  // namespace pelikent::windows
