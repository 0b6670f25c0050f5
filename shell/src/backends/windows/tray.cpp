#include "backends/windows/tray.hpp"

#include <windows.h>
#include <shellapi.h>
#include <windowsx.h>
#include <wtsapi32.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "backends/windows/tray_icon_image.hpp"
#include "backends/windows/wide_text.hpp"
#include "backends/windows/user_texts.hpp"

namespace pelikent::windows {
namespace {

constexpr UINT icon_message = WM_APP + 1;
constexpr wchar_t window_class[] = L"Pelikent.Tray";

LRESULT CALLBACK tray_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* tray = reinterpret_cast<Tray*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (tray && message != WM_NCCREATE) {
    const LRESULT handled = tray->handle(message, wparam, lparam);
    if (handled != -1) return handled;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

platform::TrayEvent event(platform::TrayEvent::Kind kind, platform::MouseButton button, platform::ButtonState state) {
  platform::TrayEvent e;
  e.kind = kind;
  e.button = button;
  e.state = state;
  return e;
}

}  // namespace

platform::Result<std::unique_ptr<Tray>> Tray::create(platform::App& app, platform::TrayDefinition definition) {
  std::unique_ptr<Tray> tray(new Tray());
  tray->app_ = &app;
  tray->definition_ = std::move(definition);
  tray->taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");

  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = tray_procedure;
  wc.hInstance = instance;
  wc.lpszClassName = window_class;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return platform::failure(std::string(user_texts::tray_window_not_made) + system_error_text(GetLastError()));
  // A hidden top-level window, not a message-only one: only top-level
  // windows hear the TaskbarCreated broadcast. A tool window never shows in
  // the taskbar.
  HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, window_class, L"Pelikent", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                instance, tray.get());
  if (!window)
    return platform::failure(std::string(user_texts::tray_window_not_made) + system_error_text(GetLastError()));
  tray->window_ = window;
  // The session's lock and unlock come to this window.
  WTSRegisterSessionNotification(window, NOTIFY_FOR_THIS_SESSION);
  // An elevated program would not hear the broadcast from Explorer otherwise.
  ChangeWindowMessageFilterEx(window, tray->taskbar_created_, MSGFLT_ALLOW, nullptr);

  auto image = icon_from_rgba(tray->definition_.icon);
  if (!image) return std::unexpected(image.error());
  tray->icon_ = *image;

  // Without a taskbar yet (early at log-on) the icon comes with its
  // TaskbarCreated; with one, a refusal is an error.
  if (!tray->add_icon() && FindWindowW(L"Shell_TrayWnd", nullptr))
    return platform::failure(std::string(user_texts::tray_icon_not_added));
  return tray;
}

bool Tray::add_icon() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = static_cast<HWND>(window_);
  data.uID = icon_id();
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
  data.uCallbackMessage = icon_message;
  data.hIcon = static_cast<HICON>(icon_);
  copy_truncated(wide_from_utf8(definition_.tooltip), data.szTip, std::size(data.szTip));
  shown_ = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
  if (!shown_) return false;
  // Version 4: the event in LOWORD(lParam), the icon's id in HIWORD, the
  // place of the click in wParam; a right click comes as WM_CONTEXTMENU.
  data.uVersion = NOTIFYICON_VERSION_4;
  Shell_NotifyIconW(NIM_SETVERSION, &data);
  return true;
}

long long Tray::handle(unsigned message, unsigned long long wparam, long long lparam) {
  using Kind = platform::TrayEvent::Kind;
  using platform::ButtonState;
  using platform::MouseButton;
  if (message == taskbar_created_) {
    add_icon();
    return 0;
  }
  switch (message) {
    case WM_QUERYENDSESSION:
      // Nothing here keeps the session: yes, at once; the work is done at
      // WM_ENDSESSION.
      return TRUE;
    case WM_ENDSESSION:
      // The session may end as soon as every program has returned from it.
      if (wparam != FALSE && end_) end_(true);
      return 0;
    case WM_WTSSESSION_CHANGE:
      if ((wparam == WTS_SESSION_LOCK || wparam == WTS_SESSION_UNLOCK) && session_)
        session_(wparam == WTS_SESSION_LOCK);
      return 0;
    case WM_CLOSE:
      // Left to DefWindowProc it would destroy this window alone and the
      // program would go on without its icon; it ends as the menu's quit.
      if (end_) end_(false);
      return 0;
    default: break;
  }
  if (message != icon_message) return -1;
  if (HIWORD(lparam) != icon_id()) return 0;
  const auto report = [&](platform::TrayEvent e) {
    if (definition_.on_tray) definition_.on_tray(*app_, e);
  };
  switch (LOWORD(lparam)) {
    case WM_LBUTTONDOWN: report(event(Kind::click, MouseButton::left, ButtonState::down)); break;
    case WM_LBUTTONUP:
      report(event(Kind::click, MouseButton::left, ButtonState::up));
      if (definition_.menu_on_left_click) show_menu(GET_X_LPARAM(wparam), GET_Y_LPARAM(wparam));
      break;
    case NIN_KEYSELECT:  // Enter or Space on the focused icon: as a left click
      report(event(Kind::click, MouseButton::left, ButtonState::up));
      break;
    case WM_LBUTTONDBLCLK: report(event(Kind::double_click, MouseButton::left, ButtonState::down)); break;
    case WM_RBUTTONDOWN: report(event(Kind::click, MouseButton::right, ButtonState::down)); break;
    case WM_RBUTTONUP: report(event(Kind::click, MouseButton::right, ButtonState::up)); break;
    case WM_MBUTTONUP: report(event(Kind::click, MouseButton::middle, ButtonState::up)); break;
    case WM_MOUSEMOVE: report(event(Kind::move, MouseButton::left, ButtonState::up)); break;
    case NIN_POPUPOPEN: report(event(Kind::enter, MouseButton::left, ButtonState::up)); break;
    case NIN_POPUPCLOSE: report(event(Kind::leave, MouseButton::left, ButtonState::up)); break;
    case WM_CONTEXTMENU:  // a right click, or the menu key on the icon
      show_menu(GET_X_LPARAM(wparam), GET_Y_LPARAM(wparam));
      break;
    default: break;
  }
  return 0;
}

void Tray::show_menu(int x, int y) {
  if (definition_.menu.empty()) return;
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  for (std::size_t i = 0; i < definition_.menu.size(); ++i) {
    const auto& item = definition_.menu[i];
    const std::wstring text = wide_from_utf8(item.text);
    AppendMenuW(menu, MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED), static_cast<UINT_PTR>(i + 1), text.c_str());
  }
  HWND window = static_cast<HWND>(window_);
  // Without the foreground the menu would stay open when the user clicks
  // elsewhere.
  SetForegroundWindow(window);
  const UINT align = GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
  const int picked = static_cast<int>(TrackPopupMenuEx(
      menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | align | TPM_BOTTOMALIGN, x, y, window, nullptr));
  // Lets the menu close properly the next time (the documented companion of
  // SetForegroundWindow here).
  PostMessageW(window, WM_NULL, 0, 0);
  DestroyMenu(menu);
  if (picked > 0 && static_cast<std::size_t>(picked) <= definition_.menu.size() && definition_.on_menu)
    definition_.on_menu(*app_, definition_.menu[static_cast<std::size_t>(picked - 1)].id);
}

void Tray::remove_icon() {
  if (!window_ || !std::exchange(shown_, false)) return;
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = static_cast<HWND>(window_);
  data.uID = icon_id();
  Shell_NotifyIconW(NIM_DELETE, &data);
}

Tray::~Tray() {
  if (window_) {
    remove_icon();
    WTSUnRegisterSessionNotification(static_cast<HWND>(window_));
    SetWindowLongPtrW(static_cast<HWND>(window_), GWLP_USERDATA, 0);
    DestroyWindow(static_cast<HWND>(window_));
  }
  if (icon_) DestroyIcon(static_cast<HICON>(icon_));
}

}  // namespace pelikent::windows
