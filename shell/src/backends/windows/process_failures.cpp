#include "process_failures.hpp"

#include <cstddef>
#include <string_view>
#include <utility>

#include "com_callback.hpp"
#include "codecs/json_string_literal.hpp"
#include "text.hpp"

extern const unsigned char pelikent_windows_frame_reload_js[];
extern const std::size_t pelikent_windows_frame_reload_js_size;

namespace pelikent::windows {
namespace {

// The frames the failed process rendered (name, address), or none where
// the runtime does not say.
std::vector<std::pair<std::string, std::string>> failed_frames(ICoreWebView2ProcessFailedEventArgs* args) {
  std::vector<std::pair<std::string, std::string>> frames;
  auto args2 = ComPtr<ICoreWebView2ProcessFailedEventArgs>(args).query<ICoreWebView2ProcessFailedEventArgs2>(
      IID_ICoreWebView2ProcessFailedEventArgs2);
  ComPtr<ICoreWebView2FrameInfoCollection> infos;
  ComPtr<ICoreWebView2FrameInfoCollectionIterator> each;
  if (!args2 || FAILED(args2->get_FrameInfosForFailedProcess(infos.put())) || !infos ||
      FAILED(infos->GetIterator(each.put())) || !each)
    return frames;
  BOOL more = FALSE;
  for (each->get_HasCurrent(&more); more; each->MoveNext(&more)) {
    ComPtr<ICoreWebView2FrameInfo> info;
    if (FAILED(each->GetCurrent(info.put())) || !info) break;
    EngineString name, source;
    info->get_Name(name.put());
    info->get_Source(source.put());
    frames.emplace_back(name.utf8(), source.utf8());
  }
  return frames;
}

// The top document's call of frame_reload.js with the failed frames.
std::wstring frame_reload_script(const std::vector<std::pair<std::string, std::string>>& frames) {
  std::string list = "[";
  for (const auto& [name, source] : frames) {
    if (list.size() > 1) list += ",";
    list += "[" + codecs::json_string_literal(name) + "," + codecs::json_string_literal(source) + "]";
  }
  list += "]";
  const std::string_view function(reinterpret_cast<const char*>(pelikent_windows_frame_reload_js),
                                  pelikent_windows_frame_reload_js_size);
  return wide("(" + std::string(function) + ")(" + list + ")");
}

}  // namespace

std::unique_ptr<ProcessFailures> ProcessFailures::attach(ICoreWebView2* view, UiThread& ui,
                                                         ProcessFailureActions actions) {
  return std::unique_ptr<ProcessFailures>(new ProcessFailures(view, ui, std::move(actions)));
}

ProcessFailures::ProcessFailures(ICoreWebView2* view, UiThread& ui, ProcessFailureActions actions)
    : view_(view), ui_(ui), actions_(std::move(actions)), self_(std::make_shared<ProcessFailures*>(this)) {
  view_->add_ProcessFailed(
      PELIKENT_CALLBACK(ICoreWebView2ProcessFailedEventHandler,
                        [self = std::weak_ptr(self_)](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                          const auto owner = self.lock();
                          COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
                          if (!owner || FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
                          if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED) {
                            (*owner)->frames_failed(failed_frames(args));
                            return S_OK;
                          }
                          (*owner)->failed(kind);
                          return S_OK;
                        })
          .get(),
      &token_);
}

ProcessFailures::~ProcessFailures() {
  self_.reset();
  view_->remove_ProcessFailed(token_);
  // Nobody is left to answer for.
  question_->page_recovered();
}

void ProcessFailures::failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  const auto now = shared::CrashRecovery::Clock::now();
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED: {
      hang_ = {};  // a hang of the renderer that ended is over
      if (!reloads_.reload_allowed(now)) return;
      const std::wstring address = wide(actions_.reload_address());
      later([address](ICoreWebView2& view) { view.Navigate(address.c_str()); });
      return;
    }
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      // Reports go on while the question is up.
      if (asking_) return;
      if (!hang_.reported(now) || !reloads_.would_allow(now)) return;
      asking_ = true;
      // Modal UI inside the engine's event handler is not supported.
      ui_.later([self = std::weak_ptr(self_)] {
        if (const auto owner = self.lock()) (*owner)->ask();
      });
      return;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED: actions_.browser_process_exited(); return;
    default: return;
  }
}

void ProcessFailures::frames_failed(std::vector<std::pair<std::string, std::string>> frames) {
  if (!reloads_.reload_allowed(shared::CrashRecovery::Clock::now())) return;
  const std::wstring page = wide(actions_.reload_address());
  if (frames.empty()) {
    later([page](ICoreWebView2& view) { view.Navigate(page.c_str()); });
    return;
  }
  later([script = frame_reload_script(frames), page, self = std::weak_ptr(self_)](ICoreWebView2& view) {
    view.ExecuteScript(
        script.c_str(),
        PELIKENT_CALLBACK(ICoreWebView2ExecuteScriptCompletedHandler, [page, self](HRESULT result, LPCWSTR json) {
          if (self.expired()) return S_OK;
          // Not every frame found: the page.
          if (FAILED(result) || json == nullptr || std::wstring_view(json) != L"1")
            (*self.lock())->view_->Navigate(page.c_str());
          return S_OK;
        }).get());
  });
}

void ProcessFailures::ask() {
  const std::weak_ptr<ProcessFailures*> self(self_);
  const int probe = ++probe_;
  view_->ExecuteScript(L"0",
                       PELIKENT_CALLBACK(ICoreWebView2ExecuteScriptCompletedHandler, [self, probe](HRESULT, LPCWSTR) {
                         const auto owner = self.lock();
                         if (owner && (*owner)->probe_ == probe) (*owner)->question_->page_recovered();
                         return S_OK;
                       }).get());
  const std::shared_ptr<HangQuestion> question = question_;
  const HangAnswer answer = question->ask(actions_.owner);
  if (self.expired()) return;  // the window went while the question was up
  asking_ = false;
  hang_ = {};
  if (answer == HangAnswer::reload && reloads_.reload_allowed(shared::CrashRecovery::Clock::now())) view_->Reload();
}

void ProcessFailures::later(std::function<void(ICoreWebView2&)> reload) {
  ui_.later([self = std::weak_ptr(self_), reload = std::move(reload)] {
    if (const auto owner = self.lock()) reload(*(*owner)->view_.get());
  });
}

}  // namespace pelikent::windows
