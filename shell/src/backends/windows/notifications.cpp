#include "backends/windows/notifications.hpp"

#include <windows.h>
#include <shellapi.h>

#include "backends/windows/tray_icon_image.hpp"
#include "backends/windows/wide_text.hpp"
#include "backends/windows/user_texts.hpp"

namespace pelikent::windows {

platform::Result<> show_notification(const Tray& tray, std::string_view title, std::string_view body) {
  if (!tray.shown()) return platform::failure(std::string(user_texts::notification_without_tray));
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = static_cast<HWND>(tray.window());
  data.uID = tray.icon_id();
  data.uFlags = NIF_INFO;
  copy_truncated(wide_from_utf8(title), data.szInfoTitle, std::size(data.szInfoTitle));
  copy_truncated(wide_from_utf8(body), data.szInfo, std::size(data.szInfo));
  // The information icon beside the text; quiet hours are respected.
  data.dwInfoFlags = NIIF_INFO | NIIF_RESPECT_QUIET_TIME;
  if (!Shell_NotifyIconW(NIM_MODIFY, &data)) return platform::failure(std::string(user_texts::notification_not_shown));
  return {};
}

}  // namespace pelikent::windows
