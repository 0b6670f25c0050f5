// Desktop notifications through the freedesktop notification service.
//
// Spoken to directly over GDBus rather than through libnotify: one method
// call is all the shell needs, and it keeps the backend's dependencies to
// GTK, GIO and WebKit.
#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <string>

#include <gio/gio.h>

#include "desktop_services.hpp"
#include "user_texts.hpp"

namespace pelikent::gtk {
namespace {

constexpr const char* notification_service = "org.freedesktop.Notifications";
constexpr const char* notification_path = "/org/freedesktop/Notifications";
constexpr const char* app_name = "Pelikent";
// The key of the action a server runs when the notice itself is clicked.
constexpr const char* default_action = "default";
constexpr int never_replace = 0;
constexpr int server_default_expiry = -1;
// Nothing waits for the server's answer (a failure to show a notification
// is ignored), so the call is sent and left: a busy, hung or missing server
// costs the UI thread nothing. The limit only bounds how long an unanswered
// call is remembered by the connection.
constexpr int call_timeout_ms = 25000;

// D-Bus strings must be UTF-8; a broken byte sequence would abort the
// message, so it is shown with replacement characters instead.
std::string valid_utf8(std::string_view text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return std::string(text);
  gchar* repaired = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string result(repaired);
  g_free(repaired);
  return result;
}

// Whose notifications these are: the installed icon's name and the desktop
// entry's id (the identifier), and what choosing one does. Set once at start.
struct Owner {
  std::string identifier;
  NotificationActivated activated;
  std::set<guint32> shown;  // the ids the server gave our notifications
  // Tokens a server sends just before the action (xdg-activation), by id.
  std::map<guint32, std::string> tokens;
  bool listening = false;
};

Owner& owner() {
  static auto* kept = new Owner();  // signals may come until the process ends
  return *kept;
}

void on_notify_answered(GObject* bus, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (answer != nullptr) {
    guint32 id = 0;
    g_variant_get(answer, "(u)", &id);
    owner().shown.insert(id);
    g_variant_unref(answer);
  }
  if (error != nullptr) {
    g_debug("the notification was not shown: %s", error->message);
    g_error_free(error);
  }
}

std::atomic<BodyMarkup> body_markup{BodyMarkup::unknown};

GDBusConnection* session_bus(std::string& error_text) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    error_text = error != nullptr ? error->message : "no session bus";
    g_clear_error(&error);
  }
  return bus;
}

void on_capabilities(GObject* bus, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (answer == nullptr) {
    g_debug("the notification server's capabilities are not known: %s", error != nullptr ? error->message : "?");
    g_clear_error(&error);
    return;
  }
  GVariant* capabilities = g_variant_get_child_value(answer, 0);
  gsize count = 0;
  const gchar** names = g_variant_get_strv(capabilities, &count);
  bool markup = false;
  for (gsize i = 0; i < count; ++i) markup = markup || g_strcmp0(names[i], "body-markup") == 0;
  g_free(names);
  g_variant_unref(capabilities);
  g_variant_unref(answer);
  body_markup = markup ? BodyMarkup::read : BodyMarkup::plain;
}

// The server's signals go to every client on the bus; only the ids it gave
// this program's notifications count.
void on_server_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                      GVariant* parameters, gpointer) {
  Owner& self = owner();
  const std::string_view name = signal;
  if (name == "ActivationToken" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    guint32 id = 0;
    const gchar* token = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &token);
    if (self.shown.contains(id)) self.tokens[id] = token;
  } else if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    guint32 id = 0;
    const gchar* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    if (!self.shown.contains(id) || g_strcmp0(action, default_action) != 0) return;
    std::string token;
    if (const auto found = self.tokens.find(id); found != self.tokens.end()) token = std::move(found->second);
    self.tokens.erase(id);
    if (self.activated) self.activated(token);
  } else if (name == "NotificationClosed" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    guint32 id = 0;
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    self.shown.erase(id);
    self.tokens.erase(id);
  }
}

}  // namespace

void start_notifications(std::string identifier, NotificationActivated activated) {
  Owner& self = owner();
  self.identifier = std::move(identifier);
  self.activated = std::move(activated);
  std::string ignored;
  GDBusConnection* bus = session_bus(ignored);
  if (bus == nullptr) return;
  if (!self.listening) {
    self.listening = true;
    g_dbus_connection_signal_subscribe(bus, notification_service, notification_service, nullptr, notification_path,
                                       nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_server_signal, nullptr, nullptr);
  }
  g_object_unref(bus);
  ask_notification_capabilities();
}

void ask_notification_capabilities() {
  std::string ignored;
  GDBusConnection* bus = session_bus(ignored);
  if (bus == nullptr) return;
  g_dbus_connection_call(bus, notification_service, notification_path, notification_service, "GetCapabilities", nullptr,
                         G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr, on_capabilities,
                         nullptr);
  g_object_unref(bus);
}

BodyMarkup notification_body_markup() { return body_markup; }

std::string notification_body_text(std::string_view body, BodyMarkup markup) {
  if (markup == BodyMarkup::plain) return std::string(body);
  std::string text;
  text.reserve(body.size());
  for (const char c : body) {
    if (c == '&')
      text += "&amp;";
    else if (c == '<')
      text += "&lt;";
    else if (c == '>')
      text += "&gt;";
    else
      text += c;
  }
  return text;
}

platform::Result<> show_notification(std::string_view title, std::string_view body) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    std::string text = error != nullptr ? error->message : "no session bus";
    g_clear_error(&error);
    return platform::failure(std::move(text));
  }

  const std::string summary = valid_utf8(title);
  const std::string text = notification_body_text(valid_utf8(body), body_markup);
  const std::string& identifier = owner().identifier;
  // Clicking the notice shows the program; servers do not print the
  // default action's label, so it says what the tray's item says.
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", default_action);
  g_variant_builder_add(&actions, "s", user_texts::notification_default_action);
  // Servers attribute a notice to an application by its desktop entry.
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (!identifier.empty())
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(identifier.c_str()));
  GVariant* arguments =
      g_variant_new("(susssasa{sv}i)", app_name, static_cast<guint32>(never_replace), identifier.c_str(),
                    summary.c_str(), text.c_str(), &actions, &hints, static_cast<gint32>(server_default_expiry));

  // Calls on one connection go out in the order they are made, so the
  // server sees the notifications in the order of the saves.
  g_dbus_connection_call(bus, notification_service, notification_path, notification_service, "Notify", arguments,
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr, on_notify_answered,
                         nullptr);
  g_object_unref(bus);
  return {};
}

}  // namespace pelikent::gtk
