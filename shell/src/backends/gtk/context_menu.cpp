#include "context_menu.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "backends/shared/developer_tools.hpp"

namespace pelikent::gtk {
namespace {

constexpr std::array leaving_actions = {
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,  WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
    WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,   WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK,
    WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK,
};

bool is_separator(WebKitContextMenuItem* item) { return webkit_context_menu_item_is_separator(item) != FALSE; }

}  // namespace

bool context_menu_action_stays(WebKitContextMenuAction action, bool developer_tools) {
  if (action == WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT) return developer_tools;
  return std::find(leaving_actions.begin(), leaving_actions.end(), action) == leaving_actions.end();
}

gboolean cut_down_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  std::vector<WebKitContextMenuItem*> leaving;
  for (GList* entry = webkit_context_menu_get_items(menu); entry != nullptr; entry = entry->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(entry->data);
    if (!is_separator(item) &&
        !context_menu_action_stays(webkit_context_menu_item_get_stock_action(item), shared::developer_tools_enabled))
      leaving.push_back(item);
  }
  for (WebKitContextMenuItem* item : leaving) webkit_context_menu_remove(menu, item);
  // No separator at either end, nor two together, where items went between.
  std::vector<WebKitContextMenuItem*> separators;
  bool after_item = false;
  WebKitContextMenuItem* pending = nullptr;
  for (GList* entry = webkit_context_menu_get_items(menu); entry != nullptr; entry = entry->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(entry->data);
    if (!is_separator(item)) {
      after_item = true;
      pending = nullptr;
      continue;
    }
    if (!after_item || pending != nullptr)
      separators.push_back(item);
    else
      pending = item;
  }
  if (pending != nullptr) separators.push_back(pending);
  for (WebKitContextMenuItem* item : separators) webkit_context_menu_remove(menu, item);
  return FALSE;  // the menu shows, cut down
}

}  // namespace pelikent::gtk
