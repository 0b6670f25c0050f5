// The notification-area icon and its menu.
//
// GtkStatusIcon is deprecated in GTK 3 but is the XEmbed system-tray icon
// that tray hosts still embed and that receives every pointer button;
// AppIndicator icons get no clicks.
#include <map>
#include <memory>
#include <string>

#include <gtk/gtk.h>

#include "desktop_services.hpp"

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace pelikent::gtk {
namespace {

struct TrayIcon {
  platform::App* app = nullptr;
  platform::TrayDefinition definition;
  GtkStatusIcon* icon = nullptr;
  GtkWidget* menu = nullptr;
};

struct MenuItemTarget {
  TrayIcon* tray;
  std::string id;
};

// Tray icons stay for the life of the process; nothing ever removes them,
// so they are not destroyed at exit either (GTK may be gone by then).
std::map<std::string, TrayIcon*>& tray_icons() {
  static auto* icons = new std::map<std::string, TrayIcon*>();
  return *icons;
}

platform::Result<GdkPixbuf*> pixbuf_from(const platform::Icon& image) {
  if (image.width <= 0 || image.height <= 0) return platform::failure("tray icon has no size");
  const std::size_t row_bytes = static_cast<std::size_t>(image.width) * 4;
  if (image.rgba.size() != row_bytes * static_cast<std::size_t>(image.height))
    return platform::failure("tray icon data does not match its size");
  GBytes* pixels = g_bytes_new(image.rgba.data(), image.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, image.width,
                                                image.height, static_cast<int>(row_bytes));
  g_bytes_unref(pixels);
  if (pixbuf == nullptr) return platform::failure("tray icon image could not be built");
  return pixbuf;
}

platform::MouseButton button_of(guint button) {
  switch (button) {
    case GDK_BUTTON_SECONDARY: return platform::MouseButton::right;
    case GDK_BUTTON_MIDDLE: return platform::MouseButton::middle;
    default: return platform::MouseButton::left;
  }
}

bool is_reported_button(guint button) {
  return button == GDK_BUTTON_PRIMARY || button == GDK_BUTTON_SECONDARY || button == GDK_BUTTON_MIDDLE;
}

void report(TrayIcon* tray, const platform::TrayEvent& event) {
  if (tray->definition.on_tray) tray->definition.on_tray(*tray->app, event);
}

// Returning FALSE lets GtkStatusIcon go on to its own handling, which turns
// a right press into "popup-menu" and a left press into "activate".
gboolean on_button_press(GtkStatusIcon*, GdkEventButton* press, gpointer data) {
  if (!is_reported_button(press->button)) return FALSE;
  platform::TrayEvent event;
  event.button = button_of(press->button);
  event.state = platform::ButtonState::down;
  if (press->type == GDK_BUTTON_PRESS) {
    event.kind = platform::TrayEvent::Kind::click;
  } else if (press->type == GDK_2BUTTON_PRESS) {
    event.kind = platform::TrayEvent::Kind::double_click;
  } else {
    return FALSE;  // triple presses have no meaning of their own
  }
  report(static_cast<TrayIcon*>(data), event);
  return FALSE;
}

gboolean on_button_release(GtkStatusIcon*, GdkEventButton* release, gpointer data) {
  if (!is_reported_button(release->button)) return FALSE;
  platform::TrayEvent event;
  event.kind = platform::TrayEvent::Kind::click;
  event.button = button_of(release->button);
  event.state = platform::ButtonState::up;
  report(static_cast<TrayIcon*>(data), event);
  return FALSE;
}

void pop_up_menu(TrayIcon* tray, guint button, guint32 activate_time) {
  if (tray->menu == nullptr) return;
  gtk_menu_popup(GTK_MENU(tray->menu), nullptr, nullptr, gtk_status_icon_position_menu, tray->icon, button,
                 activate_time);
}

void on_popup_menu(GtkStatusIcon*, guint button, guint activate_time, gpointer data) {
  pop_up_menu(static_cast<TrayIcon*>(data), button, activate_time);
}

void on_activate(GtkStatusIcon*, gpointer data) {
  auto* tray = static_cast<TrayIcon*>(data);
  if (tray->definition.menu_on_left_click) pop_up_menu(tray, GDK_BUTTON_PRIMARY, gtk_get_current_event_time());
}

void on_menu_item_activate(GtkMenuItem*, gpointer data) {
  auto* target = static_cast<MenuItemTarget*>(data);
  if (target->tray->definition.on_menu) target->tray->definition.on_menu(*target->tray->app, target->id);
}

void free_menu_item_target(gpointer data, GClosure*) { delete static_cast<MenuItemTarget*>(data); }

// Plain text items: no mnemonics, accelerators, icons or check marks.
GtkWidget* build_menu(TrayIcon* tray) {
  GtkWidget* menu = gtk_menu_new();
  for (const platform::MenuItem& item : tray->definition.menu) {
    GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
    gtk_widget_set_sensitive(entry, item.enabled);
    g_signal_connect_data(entry, "activate", G_CALLBACK(on_menu_item_activate),
                          new MenuItemTarget{tray, item.id}, free_menu_item_target, GConnectFlags{});
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    gtk_widget_show(entry);
  }
  g_object_ref_sink(menu);
  return menu;
}

}  // namespace

platform::Result<> create_tray(platform::App& app, platform::TrayDefinition definition) {
  if (tray_icons().contains(definition.id)) return platform::failure("tray icon " + definition.id + " exists already");
  auto pixbuf = pixbuf_from(definition.icon);
  if (!pixbuf) return platform::failure(pixbuf.error());

  auto tray = std::make_unique<TrayIcon>();
  tray->app = &app;
  tray->definition = std::move(definition);
  tray->icon = gtk_status_icon_new_from_pixbuf(*pixbuf);
  g_object_unref(*pixbuf);
  if (tray->icon == nullptr) return platform::failure("tray icon could not be created");

  // The name identifies the icon to the tray host; the title is what
  // assistive tools read.
  gtk_status_icon_set_name(tray->icon, tray->definition.id.c_str());
  gtk_status_icon_set_title(tray->icon, tray->definition.tooltip.c_str());
  gtk_status_icon_set_tooltip_text(tray->icon, tray->definition.tooltip.c_str());
  if (!tray->definition.menu.empty()) tray->menu = build_menu(tray.get());

  TrayIcon* kept = tray.release();
  g_signal_connect(kept->icon, "button-press-event", G_CALLBACK(on_button_press), kept);
  g_signal_connect(kept->icon, "button-release-event", G_CALLBACK(on_button_release), kept);
  g_signal_connect(kept->icon, "popup-menu", G_CALLBACK(on_popup_menu), kept);
  g_signal_connect(kept->icon, "activate", G_CALLBACK(on_activate), kept);
  gtk_status_icon_set_visible(kept->icon, TRUE);
  tray_icons().emplace(kept->definition.id, kept);
  return {};
}

}  // namespace pelikent::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
