#include "backends/windows/notifications.hpp"

#include <windows.h>
#include <shellapi.h>

#include "backends/windows/tray_icon_image.hpp"
#include "backends/windows/wide_text.hpp"
#include "backends/windows/user_texts.hpp"

namespace pelikent::windows {

platform::Result<> show_notification(const Tray& tray, std::string_view title, std::string_view body,
                                     platform::Notice kind) {
  if (!tray.shown()) return platform::failure(std::string(user_texts::notification_without_tray));
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = static_cast<HWND>(tray.window());
  data.uID = tray.icon_id();
  data.uFlags = NIF_INFO;
  copy_truncated(wide_from_utf8(title), data.szInfoTitle, std::size(data.szInfoTitle));
  copy_truncated(wide_from_utf8(body), data.szInfo, std::size(data.szInfo));
  // The information icon beside the text. News keeps to the user's quiet
  // time (the first hour after a first log-on, after an upgrade); a
  // balloon then is not queued but dismissed, so a failure, which the user
  // must hear of to try again, does not ask for it.
  data.dwInfoFlags = NIIF_INFO;
  if (kind == platform::Notice::information) data.dwInfoFlags |= NIIF_RESPECT_QUIET_TIME;
  if (!Shell_NotifyIconW(NIM_MODIFY, &data)) return platform::failure(std::string(user_texts::notification_not_shown));
  return {};
}

}  // namespace pelikent::windows
