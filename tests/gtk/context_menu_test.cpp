// The engine's context menu through the real engine: a right click on a
// linked image offers no item that opens a window of the engine's own or
// downloads past the shell, while copying, back, forward and reload stay;
// and the inspector's item is there in a development build only.
#include <gtest/gtest.h>

#include <algorithm>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "backend_run.hpp"
#include "backends/shared/developer_tools.hpp"
#include "context_menu.hpp"

namespace pelikent::testing {
namespace {

// A linked picture that fills the top of the page, so a click anywhere there hits both.
const std::string linked_picture_page =
    "<!doctype html><meta charset=utf-8><body style='margin:0'>"
    "<a href='https://panel.example.com/hasta/7'><img alt='resim' width=400 height=200 "
    "src='data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=='></a>"
    "<p>metin</p>";

WebKitWebView* view_of_window_titled(const std::string& title) {
  WebKitWebView* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* item = all; item != nullptr; item = item->next)
    if (const gchar* name = gtk_window_get_title(GTK_WINDOW(item->data)); name != nullptr && name == title)
      found = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(item->data)));
  g_list_free(all);
  return found;
}

void right_click(GtkWidget* widget, double x, double y) {
  GdkWindow* surface = gtk_widget_get_window(widget);
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(surface));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = x;
    event->button.y = y;
    event->button.button = 3;
    gdk_event_set_device(event, gdk_seat_get_pointer(seat));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

struct ShownMenu {
  std::vector<WebKitContextMenuAction> actions;
  bool shown = false;
};

TEST(ContextMenu, ARightClickOnALinkedPictureOffersOnlyWhatLeadsSomewhere) {
  BackendRun backend;
  backend.add_page("/picture.html", linked_picture_page);
  auto definition = BackendRun::window("main", "picture.html");
  definition.title = "menu";
  backend.manifest.start_windows = {definition};
  ShownMenu menu;
  bool clicked = false;
  backend.on_page_load = [&](platform::App& app, const PageLoad& load) {
    if (load.phase != platform::LoadPhase::finished || clicked) return;
    clicked = true;
    WebKitWebView* view = view_of_window_titled("menu");
    ASSERT_NE(view, nullptr);
    // After the shell's own handler: what would show. Kept from showing.
    g_signal_connect_after(
        view, "context-menu",
        G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* shown, GdkEvent*, WebKitHitTestResult*,
                       gpointer data) -> gboolean {
          auto* seen = static_cast<ShownMenu*>(data);
          for (GList* entry = webkit_context_menu_get_items(shown); entry != nullptr; entry = entry->next)
            seen->actions.push_back(webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(entry->data)));
          seen->shown = true;
          return TRUE;
        }),
        &menu);
    // The page is drawn once its load has finished; wait for the view's size.
    every(50, [&app, view, &menu] {
      if (gtk_widget_get_allocated_height(GTK_WIDGET(view)) < 200) return false;
      right_click(GTK_WIDGET(view), 100, 100);
      every(50, [&app, &menu] {
        if (!menu.shown) return false;
        app.exit(0);
        return true;
      });
      return true;
    });
  };
  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_TRUE(menu.shown);
  const auto has = [&](WebKitContextMenuAction action) {
    return std::find(menu.actions.begin(), menu.actions.end(), action) != menu.actions.end();
  };
  // The engine offers these for a linked picture; none may show.
  for (WebKitContextMenuAction gone :
       {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK})
    EXPECT_FALSE(has(gone)) << gone;
  EXPECT_TRUE(has(WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD));
  EXPECT_TRUE(has(WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD));
  EXPECT_EQ(has(WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT), shared::developer_tools_enabled);
  ASSERT_FALSE(menu.actions.empty());
  EXPECT_NE(menu.actions.front(), WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION);
  EXPECT_NE(menu.actions.back(), WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION);
}

TEST(ContextMenu, APagesMenuKeepsBackForwardReloadAndTheSeparatorsTidy) {
  gtk_init(nullptr, nullptr);
  GList* items = nullptr;
  for (WebKitContextMenuAction action :
       {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, WEBKIT_CONTEXT_MENU_ACTION_STOP,
        WEBKIT_CONTEXT_MENU_ACTION_RELOAD, WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION,
        WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
        WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW}) {
    items = g_list_append(items, action == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION
                                     ? webkit_context_menu_item_new_separator()
                                     : webkit_context_menu_item_new_from_stock_action(action));
  }
  WebKitContextMenu* menu = webkit_context_menu_new_with_items(items);
  g_list_free(items);
  EXPECT_FALSE(gtk::cut_down_context_menu(nullptr, menu, nullptr, nullptr, nullptr));
  std::vector<WebKitContextMenuAction> left;
  for (GList* entry = webkit_context_menu_get_items(menu); entry != nullptr; entry = entry->next)
    left.push_back(webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(entry->data)));
  g_object_unref(menu);
  EXPECT_EQ(left, (std::vector<WebKitContextMenuAction>{
                      WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
                      WEBKIT_CONTEXT_MENU_ACTION_STOP, WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
                      WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION, WEBKIT_CONTEXT_MENU_ACTION_COPY,
                      WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}));
  // The inspector follows the build; a development build keeps it.
  EXPECT_TRUE(gtk::context_menu_action_stays(WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, true));
  EXPECT_FALSE(gtk::context_menu_action_stays(WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, false));
}

}  // namespace
}  // namespace pelikent::testing
