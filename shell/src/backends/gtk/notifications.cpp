// Desktop notifications through the freedesktop notification service.
//
// Spoken to directly over GDBus rather than through libnotify: one method
// call is all the shell needs, and it keeps the backend's dependencies to
// GTK, GIO and WebKit.
#include <atomic>
#include <string>

#include <gio/gio.h>

#include "desktop_services.hpp"

namespace pelikent::gtk {
namespace {

constexpr const char* notification_service = "org.freedesktop.Notifications";
constexpr const char* notification_path = "/org/freedesktop/Notifications";
constexpr const char* app_name = "Pelikent";
constexpr const char* app_icon = "";  // the server shows its default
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

void on_notify_answered(GObject* bus, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (answer != nullptr) g_variant_unref(answer);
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

}  // namespace

void ask_notification_capabilities() {
  std::string ignored;
  GDBusConnection* bus = session_bus(ignored);
  if (bus == nullptr) return;
  g_dbus_connection_call(bus, notification_service, notification_path, notification_service, "GetCapabilities",
                         nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr,
                         on_capabilities, nullptr);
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
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  GVariant* arguments = g_variant_new("(susssasa{sv}i)", app_name, static_cast<guint32>(never_replace),
                                      app_icon, summary.c_str(), text.c_str(), &actions, &hints,
                                      static_cast<gint32>(server_default_expiry));

  // Calls on one connection go out in the order they are made, so the
  // server sees the notifications in the order of the saves.
  g_dbus_connection_call(bus, notification_service, notification_path, notification_service, "Notify", arguments,
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr,
                         on_notify_answered, nullptr);
  g_object_unref(bus);
  return {};
}

}  // namespace pelikent::gtk
