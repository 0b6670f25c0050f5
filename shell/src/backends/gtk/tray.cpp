// The notification-area icon and its menu.
//
// Two ways to a panel, chosen by what the desktop has:
// - a StatusNotifierItem on the session bus (org.kde.StatusNotifierItem),
//   registered with org.kde.StatusNotifierWatcher, its menu served over
//   com.canonical.dbusmenu by libdbusmenu-glib. GNOME's tray extension,
//   KDE Plasma, XFCE's panel and waybar host these, on Wayland and X11;
//   watchers restart with their panel, so the name is watched and the
//   item registered again whenever a watcher appears.
// - an XEmbed icon (GtkStatusIcon), only on an X11 display while no
//   watcher is on the bus: trayer, older panels. It makes nothing on
//   Wayland, and beside a watcher it would be shown twice (KDE's proxy
//   turns it into an item of its own).
// App::tray_shown answers whether either is shown by a host now.
#include <unistd.h>

#include <map>
#include <memory>
#include <string>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libdbusmenu-glib/dbusmenu-glib.h>

#include "desktop_services.hpp"

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace pelikent::gtk {
namespace {

constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";
constexpr const char* item_interface = "org.kde.StatusNotifierItem";
constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* menu_path = "/MenuBar";
constexpr int watcher_call_timeout_ms = 10000;

constexpr const char* item_xml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

struct TrayIcon {
  platform::App* app = nullptr;
  platform::TrayDefinition definition;
  std::string icon_name;  // the installed icon's name in the icon theme

  // The StatusNotifierItem.
  GDBusConnection* bus = nullptr;
  std::string bus_name;  // org.kde.StatusNotifierItem-<pid>-<n>
  bool name_owned = false;
  bool watcher_present = false;
  bool registering = false;
  unsigned watcher_comings = 0;  // how often a watcher appeared: whose answer a registration is
  bool registered = false;       // the watcher took the item
  bool host_registered = false;  // the watcher has a host that shows items
  guint host_signal = 0;
  DbusmenuServer* menu_server = nullptr;

  // The XEmbed icon, X11 only.
  bool x11 = false;
  GtkStatusIcon* status_icon = nullptr;
  GtkWidget* menu = nullptr;

  bool shown = false;  // as last reported through on_shown
};

struct MenuItemTarget {
  TrayIcon* tray;
  std::string id;
};

// Tray icons stay for the life of the process; nothing ever removes them,
// so they are not destroyed at exit either (GTK may be gone by then).
std::map<std::string, TrayIcon*, std::less<>>& tray_icons() {
  static auto* icons = new std::map<std::string, TrayIcon*, std::less<>>();
  return *icons;
}

platform::Result<> check_icon(const platform::Icon& image) {
  if (image.width <= 0 || image.height <= 0) return platform::failure("tray icon has no size");
  const std::size_t row_bytes = static_cast<std::size_t>(image.width) * 4;
  if (image.rgba.size() != row_bytes * static_cast<std::size_t>(image.height))
    return platform::failure("tray icon data does not match its size");
  return {};
}

GdkPixbuf* pixbuf_from(const platform::Icon& image) {
  GBytes* pixels = g_bytes_new(image.rgba.data(), image.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height, image.width * 4);
  g_bytes_unref(pixels);
  return pixbuf;
}

// --- what a host shows ---------------------------------------------------------

bool is_shown(const TrayIcon& tray) {
  if (tray.registered && tray.host_registered) return true;
  return tray.status_icon != nullptr && gtk_status_icon_get_visible(tray.status_icon) &&
         gtk_status_icon_is_embedded(tray.status_icon);
}

void report_shown(TrayIcon* tray) {
  const bool shown = is_shown(*tray);
  if (shown == tray->shown) return;
  tray->shown = shown;
  g_debug("tray icon %s: %s", shown ? "shown" : "not shown", tray->definition.id.c_str());
  if (tray->definition.on_shown) tray->definition.on_shown(*tray->app, shown);
}

void report(TrayIcon* tray, const platform::TrayEvent& event) {
  if (tray->definition.on_tray) tray->definition.on_tray(*tray->app, event);
}

void report_click(TrayIcon* tray, platform::MouseButton button) {
  platform::TrayEvent event;
  event.kind = platform::TrayEvent::Kind::click;
  event.button = button;
  event.state = platform::ButtonState::down;
  report(tray, event);
  event.state = platform::ButtonState::up;
  report(tray, event);
}

// --- the XEmbed icon -----------------------------------------------------------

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
  gtk_menu_popup(GTK_MENU(tray->menu), nullptr, nullptr, gtk_status_icon_position_menu, tray->status_icon, button,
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
    g_signal_connect_data(entry, "activate", G_CALLBACK(on_menu_item_activate), new MenuItemTarget{tray, item.id},
                          free_menu_item_target, GConnectFlags{});
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    gtk_widget_show(entry);
  }
  g_object_ref_sink(menu);
  return menu;
}

void on_embedded_changed(GObject*, GParamSpec*, gpointer data) { report_shown(static_cast<TrayIcon*>(data)); }

// Made the first time it is wanted, then only shown and hidden.
void show_status_icon(TrayIcon* tray, bool visible) {
  if (!tray->x11) return;
  if (tray->status_icon == nullptr) {
    if (!visible) return;
    GdkPixbuf* pixbuf = pixbuf_from(tray->definition.icon);
    tray->status_icon = gtk_status_icon_new_from_pixbuf(pixbuf);
    g_object_unref(pixbuf);
    // The name identifies the icon to the tray host; the title is what
    // assistive tools read.
    gtk_status_icon_set_name(tray->status_icon, tray->definition.id.c_str());
    gtk_status_icon_set_title(tray->status_icon, tray->definition.tooltip.c_str());
    gtk_status_icon_set_tooltip_text(tray->status_icon, tray->definition.tooltip.c_str());
    if (!tray->definition.menu.empty()) tray->menu = build_menu(tray);
    g_signal_connect(tray->status_icon, "button-press-event", G_CALLBACK(on_button_press), tray);
    g_signal_connect(tray->status_icon, "button-release-event", G_CALLBACK(on_button_release), tray);
    g_signal_connect(tray->status_icon, "popup-menu", G_CALLBACK(on_popup_menu), tray);
    g_signal_connect(tray->status_icon, "activate", G_CALLBACK(on_activate), tray);
    g_signal_connect(tray->status_icon, "notify::embedded", G_CALLBACK(on_embedded_changed), tray);
  }
  gtk_status_icon_set_visible(tray->status_icon, visible ? TRUE : FALSE);
  report_shown(tray);
}

// --- the StatusNotifierItem ----------------------------------------------------

// ARGB32 in network byte order, rows top to bottom, as the item's pixmaps
// are; every size the icon has, so that a large or HiDPI panel draws one
// made for its size instead of scaling up the smallest.
GVariant* pixmap_of(const platform::Icon& image) {
  std::vector<std::uint8_t> argb(image.rgba.size());
  for (std::size_t at = 0; at + 3 < image.rgba.size(); at += 4) {
    argb[at] = image.rgba[at + 3];
    argb[at + 1] = image.rgba[at];
    argb[at + 2] = image.rgba[at + 1];
    argb[at + 3] = image.rgba[at + 2];
  }
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
  return g_variant_new("(ii@ay)", image.width, image.height, bytes);
}

GVariant* pixmaps_of(const platform::Icon& image) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  g_variant_builder_add_value(&list, pixmap_of(image));
  for (const platform::Icon& size : image.larger)
    if (check_icon(size)) g_variant_builder_add_value(&list, pixmap_of(size));
  return g_variant_builder_end(&list);
}

GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

GVariant* item_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError** error,
                        gpointer data) {
  const auto& tray = *static_cast<TrayIcon*>(data);
  const std::string_view property = name;
  if (property == "Category") return g_variant_new_string("ApplicationStatus");
  if (property == "Id") return g_variant_new_string(tray.definition.id.c_str());
  if (property == "Title") return g_variant_new_string(tray.definition.tooltip.c_str());
  if (property == "Status") return g_variant_new_string("Active");
  if (property == "WindowId") return g_variant_new_int32(0);
  if (property == "IconThemePath") return g_variant_new_string("");
  if (property == "IconName") return g_variant_new_string(tray.icon_name.c_str());
  if (property == "IconPixmap") return pixmaps_of(tray.definition.icon);
  if (property == "OverlayIconName" || property == "AttentionIconName" || property == "AttentionMovieName")
    return g_variant_new_string("");
  if (property == "OverlayIconPixmap" || property == "AttentionIconPixmap") return no_pixmaps();
  if (property == "ToolTip")
    return g_variant_new("(s@a(iiay)ss)", tray.icon_name.c_str(), no_pixmaps(), tray.definition.tooltip.c_str(), "");
  if (property == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (property == "Menu") return g_variant_new_object_path(menu_path);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return nullptr;
}

// Activate is the left click, SecondaryActivate the middle one. A host that
// has the Menu opens it itself on a right click and sends ContextMenu only
// when it cannot: reported as the right click it is.
void item_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                 GDBusMethodInvocation* invocation, gpointer data) {
  auto* tray = static_cast<TrayIcon*>(data);
  const std::string_view name = method;
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (name == "Activate") {
    report_click(tray, platform::MouseButton::left);
  } else if (name == "SecondaryActivate") {
    report_click(tray, platform::MouseButton::middle);
  } else if (name == "ContextMenu") {
    report_click(tray, platform::MouseButton::right);
  }
}

constexpr GDBusInterfaceVTable item_vtable{item_method, item_property, nullptr, {}};

// dbusmenu labels read "_" as the mark of an access key; "__" is a "_".
std::string menu_label(std::string_view text) {
  std::string label;
  for (const char c : text) {
    label += c;
    if (c == '_') label += '_';
  }
  return label;
}

void on_menu_item_chosen(DbusmenuMenuitem*, guint, gpointer data) {
  auto* target = static_cast<MenuItemTarget*>(data);
  if (target->tray->definition.on_menu) target->tray->definition.on_menu(*target->tray->app, target->id);
}

DbusmenuServer* serve_menu(TrayIcon* tray) {
  DbusmenuMenuitem* root = dbusmenu_menuitem_new();
  for (const platform::MenuItem& item : tray->definition.menu) {
    DbusmenuMenuitem* entry = dbusmenu_menuitem_new();
    dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_LABEL, menu_label(item.text).c_str());
    dbusmenu_menuitem_property_set_bool(entry, DBUSMENU_MENUITEM_PROP_ENABLED, item.enabled ? TRUE : FALSE);
    g_signal_connect_data(entry, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_menu_item_chosen),
                          new MenuItemTarget{tray, item.id}, free_menu_item_target, GConnectFlags{});
    dbusmenu_menuitem_child_append(root, entry);
    g_object_unref(entry);
  }
  DbusmenuServer* server = dbusmenu_server_new(menu_path);
  dbusmenu_server_set_root(server, root);
  g_object_unref(root);
  return server;
}

void on_host_state(GObject* bus, GAsyncResult* result, gpointer data) {
  auto* tray = static_cast<TrayIcon*>(data);
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (answer == nullptr) {
    g_debug("the tray watcher's host is not known: %s", error->message);
    g_error_free(error);
    tray->host_registered = false;
  } else {
    GVariant* value = nullptr;
    g_variant_get(answer, "(v)", &value);
    tray->host_registered = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(answer);
  }
  report_shown(tray);
}

void ask_host_state(TrayIcon* tray) {
  g_dbus_connection_call(tray->bus, watcher_name, watcher_path, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", watcher_name, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, watcher_call_timeout_ms, nullptr, on_host_state, tray);
}

void on_host_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                     gpointer data) {
  auto* tray = static_cast<TrayIcon*>(data);
  if (tray->registered) ask_host_state(tray);
}

void register_item(TrayIcon* tray);

struct Registration {
  TrayIcon* tray;
  unsigned watcher_coming;
};

void on_registered(GObject* bus, GAsyncResult* result, gpointer data) {
  const Registration registration = *static_cast<Registration*>(data);
  delete static_cast<Registration*>(data);
  TrayIcon* tray = registration.tray;
  tray->registering = false;
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  // The watcher went, or went and came back, while the call was on its way:
  // the answer was the old one's; a new one gets the item anew.
  if (registration.watcher_coming != tray->watcher_comings) {
    if (answer != nullptr) g_variant_unref(answer);
    g_clear_error(&error);
    register_item(tray);
    return;
  }
  if (answer == nullptr) {
    g_warning("the tray watcher refused the icon: %s", error->message);
    g_error_free(error);
    return;
  }
  g_variant_unref(answer);
  if (!tray->watcher_present) return;
  tray->registered = true;
  g_debug("tray icon registered: %s", tray->bus_name.c_str());
  ask_host_state(tray);
}

void register_item(TrayIcon* tray) {
  if (!tray->name_owned || !tray->watcher_present || tray->registering || tray->registered) return;
  tray->registering = true;
  g_dbus_connection_call(tray->bus, watcher_name, watcher_path, watcher_name, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", tray->bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
                         watcher_call_timeout_ms, nullptr, on_registered,
                         new Registration{tray, tray->watcher_comings});
}

void on_name_acquired(GDBusConnection*, const gchar*, gpointer data) {
  auto* tray = static_cast<TrayIcon*>(data);
  tray->name_owned = true;
  register_item(tray);
}

void on_name_lost(GDBusConnection*, const gchar* name, gpointer data) {
  auto* tray = static_cast<TrayIcon*>(data);
  if (tray->name_owned) g_warning("the tray icon lost its bus name %s", name);
  tray->name_owned = false;
}

void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
  auto* tray = static_cast<TrayIcon*>(data);
  tray->watcher_present = true;
  ++tray->watcher_comings;
  tray->registered = false;
  tray->host_registered = false;
  // The panel shows the item now; an XEmbed icon beside it would be a second.
  show_status_icon(tray, false);
  register_item(tray);
}

void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
  auto* tray = static_cast<TrayIcon*>(data);
  tray->watcher_present = false;
  ++tray->watcher_comings;
  tray->registered = false;
  tray->host_registered = false;
  show_status_icon(tray, true);
  report_shown(tray);
}

platform::Result<> offer_item(TrayIcon* tray) {
  GError* error = nullptr;
  tray->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (tray->bus == nullptr) {
    std::string text = error != nullptr ? error->message : "no session bus";
    g_clear_error(&error);
    return platform::failure(std::move(text));
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(item_xml, &error);
  if (node == nullptr) {
    std::string text = error->message;
    g_error_free(error);
    return platform::failure(std::move(text));
  }
  const guint object =
      g_dbus_connection_register_object(tray->bus, item_path, node->interfaces[0], &item_vtable, tray, nullptr, &error);
  g_dbus_node_info_unref(node);
  if (object == 0) {
    std::string text = error->message;
    g_error_free(error);
    return platform::failure(std::move(text));
  }
  if (!tray->definition.menu.empty()) tray->menu_server = serve_menu(tray);

  static int items_made = 0;
  tray->bus_name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++items_made);
  g_bus_own_name_on_connection(tray->bus, tray->bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, on_name_acquired,
                               on_name_lost, tray, nullptr);
  tray->host_signal =
      g_dbus_connection_signal_subscribe(tray->bus, watcher_name, watcher_name, nullptr, watcher_path, nullptr,
                                         G_DBUS_SIGNAL_FLAGS_NONE, on_host_changed, tray, nullptr);
  g_bus_watch_name_on_connection(tray->bus, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher_appeared,
                                 on_watcher_vanished, tray, nullptr);
  return {};
}

}  // namespace

platform::Result<> create_tray(platform::App& app, platform::TrayDefinition definition, std::string_view icon_name) {
  if (tray_icons().contains(definition.id)) return platform::failure("tray icon " + definition.id + " exists already");
  if (platform::Result<> checked = check_icon(definition.icon); !checked) return checked;

  auto tray = std::make_unique<TrayIcon>();
  tray->app = &app;
  tray->definition = std::move(definition);
  tray->icon_name = std::string(icon_name);
  tray->x11 = GDK_IS_X11_DISPLAY(gdk_display_get_default());

  platform::Result<> offered = offer_item(tray.get());
  if (!offered) {
    // Without a session bus no panel hears of an item; XEmbed needs none.
    if (!tray->x11) return platform::failure("no tray icon can be shown here: " + offered.error());
    g_warning("no StatusNotifierItem: %s", offered.error().c_str());
  }
  TrayIcon* kept = tray.release();
  tray_icons().emplace(kept->definition.id, kept);
  // Until the bus says whether a watcher is there (the watch answers in a
  // moment), an X11 display gets its XEmbed icon only if the bus is out.
  if (!offered) show_status_icon(kept, true);
  return {};
}

bool tray_shown(std::string_view id) {
  const auto found = tray_icons().find(id);
  return found != tray_icons().end() && is_shown(*found->second);
}

}  // namespace pelikent::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
