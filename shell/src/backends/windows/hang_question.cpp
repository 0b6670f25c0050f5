#include "hang_question.hpp"

#include <commctrl.h>

#include <string>

#include "backends/windows/user_texts.hpp"
#include "backends/windows/wide_text.hpp"

namespace pelikent::windows {

HRESULT CALLBACK HangQuestion::callback(HWND dialog, UINT notification, WPARAM, LPARAM, LONG_PTR self) {
  auto* question = reinterpret_cast<HangQuestion*>(self);
  if (notification == TDN_CREATED) {
    question->dialog_ = dialog;
    // The page may have answered before the dialog was up.
    if (question->recovered_)
      PostMessageW(dialog, TDM_CLICK_BUTTON, wait_button, 0);
    else if (question->opened_)
      question->opened_(dialog);
  } else if (notification == TDN_DESTROYED) {
    question->dialog_ = nullptr;
  }
  return S_OK;
}

HangAnswer HangQuestion::ask(HWND owner, const std::function<void(HWND)>& opened) {
  recovered_ = false;
  opened_ = opened;
  const std::wstring title = wide_from_utf8(user_texts::hang_title);
  const std::wstring question = wide_from_utf8(user_texts::hang_question);
  const std::wstring wait = wide_from_utf8(user_texts::hang_wait);
  const std::wstring reload = wide_from_utf8(user_texts::hang_reload);
  const TASKDIALOG_BUTTON buttons[] = {{wait_button, wait.c_str()}, {reload_button, reload.c_str()}};
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = owner;
  config.hInstance = GetModuleHandleW(nullptr);
  // Escape and the close button mean: wait.
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.pszWindowTitle = title.c_str();
  config.pszMainIcon = TD_WARNING_ICON;
  config.pszContent = question.c_str();
  config.cButtons = static_cast<UINT>(std::size(buttons));
  config.pButtons = buttons;
  config.nDefaultButton = wait_button;
  config.pfCallback = &HangQuestion::callback;
  config.lpCallbackData = reinterpret_cast<LONG_PTR>(this);
  int pressed = 0;
  const HRESULT shown = TaskDialogIndirect(&config, &pressed, nullptr, nullptr);
  dialog_ = nullptr;
  opened_ = nullptr;
  if (recovered_) return HangAnswer::recovered;
  // A question that could not be shown is no answer to reload on.
  if (FAILED(shown)) return HangAnswer::wait;
  return pressed == reload_button ? HangAnswer::reload : HangAnswer::wait;
}

void HangQuestion::page_recovered() {
  recovered_ = true;
  if (dialog_ != nullptr) PostMessageW(dialog_, TDM_CLICK_BUTTON, wait_button, 0);
}

}  // namespace pelikent::windows
