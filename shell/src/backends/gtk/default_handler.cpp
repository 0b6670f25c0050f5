// The system's default handler: opening addresses and files with the user's
// default application, and showing a file selected in its folder.
#include <string>

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "desktop_services.hpp"

namespace pelikent::gtk {
namespace {

std::string take_error(GError*& error, std::string_view fallback) {
  std::string text = error != nullptr ? error->message : std::string(fallback);
  g_clear_error(&error);
  return text;
}

// An address has a scheme ("https:", "mailto:", "file:"); anything else is
// a file path, which GIO wants as a file:// URI.
std::string uri_for(std::string_view address_or_path) {
  std::string text(address_or_path);
  if (g_uri_peek_scheme(text.c_str()) != nullptr) return text;
  GFile* file = g_file_new_for_path(text.c_str());  // relative paths: against the working folder
  gchar* uri = g_file_get_uri(file);
  std::string result(uri);
  g_free(uri);
  g_object_unref(file);
  return result;
}

// With a display, the launched program gets a startup-notification id and
// the right screen.
GAppLaunchContext* new_launch_context() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return nullptr;
  return G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display));
}

platform::Result<> launch_default_for_uri(const std::string& uri) {
  GAppLaunchContext* context = new_launch_context();
  GError* error = nullptr;
  const gboolean launched = g_app_info_launch_default_for_uri(uri.c_str(), context, &error);
  if (context != nullptr) g_object_unref(context);
  if (!launched) return platform::failure(take_error(error, "no application for " + uri));
  return {};
}

std::string file_uri(const std::filesystem::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  gchar* uri = g_file_get_uri(file);
  std::string result(uri);
  g_free(uri);
  g_object_unref(file);
  return result;
}

struct FolderRequest {
  std::string folder_uri;
};

// Without a file manager on the bus, the folder itself is opened with
// whatever handles folders.
void on_show_items_answered(GObject* bus, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<FolderRequest*>(data);
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (answer != nullptr) {
    g_variant_unref(answer);
  } else {
    g_debug("ShowItems failed (%s); opening the folder instead", error != nullptr ? error->message : "?");
    g_clear_error(&error);
    if (auto opened = launch_default_for_uri(request->folder_uri); !opened)
      g_debug("opening the folder failed: %s", opened.error().c_str());
  }
  delete request;
}

}  // namespace

platform::Result<> open_with_default(std::string_view address_or_path) {
  if (address_or_path.empty()) return platform::failure("empty address");
  return launch_default_for_uri(uri_for(address_or_path));
}

platform::Result<> show_in_folder(const std::filesystem::path& file) {
  std::error_code ignored;
  std::filesystem::path absolute = file.is_absolute() ? file : std::filesystem::absolute(file, ignored);
  if (absolute.empty()) absolute = file;
  const std::string item_uri = file_uri(absolute);
  const std::string folder_uri = file_uri(absolute.parent_path());

  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    g_clear_error(&error);
    return launch_default_for_uri(folder_uri);
  }
  const gchar* items[] = {item_uri.c_str(), nullptr};
  // Asynchronous: a file manager that the bus has to start first may take
  // seconds, and the UI thread must not wait for it.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", items, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_show_items_answered, new FolderRequest{folder_uri});
  g_object_unref(bus);
  return {};
}

}  // namespace pelikent::gtk
