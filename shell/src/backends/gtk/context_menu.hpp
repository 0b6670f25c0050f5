// The engine's context menu, cut down to what leads somewhere in this
// shell, as on WebView2: no item that opens a link, an image, a frame or a
// media file in a window of the engine's own, which the shell does not
// manage, nor one that downloads them to the disk behind the page's back;
// the inspector only in a development build (its item is there only when
// the developer extras are on). Copy, paste, select all, back, forward,
// reload and the rest stay. Items are known by their stock action.
#pragma once

#include <webkit2/webkit2.h>

namespace pelikent::gtk {

bool context_menu_action_stays(WebKitContextMenuAction action, bool developer_tools);

// The web view's "context-menu" handler: lets the cut-down menu show.
gboolean cut_down_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event, WebKitHitTestResult* hit,
                               gpointer data);

}  // namespace pelikent::gtk
