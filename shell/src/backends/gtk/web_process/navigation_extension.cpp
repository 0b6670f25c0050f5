// The web process half of deciding top-level navigations (see
// ../navigation_channel.hpp and ../top_level_navigation.hpp).
//
// WebKitWebPage::send-request fires before every request of a page and
// before every redirect hop, and the request may still be changed there.
// It says nothing of the frame; the page's address does: WebKit sets it to
// the main frame's target when the main frame's provisional load starts, so
// a request for that address is the top-level request, and a redirect hop
// whose previous address is the page's is the next hop of it (the page's
// address follows a hop only after the hop's request). Frames and
// subresources are left alone and load as before.
//
// Each top-level request is put to the UI process, which asks the window's
// navigation hook, synchronously: the page waits for the answer, so no byte
// of a request leaves before the hook has seen it. A refused request is
// sent to an address that cannot be loaded, which fails in this process.
//
// Requests to the bridge address are guarded here too (bridge_guard.hpp).
#include <string>

#include <glib.h>
#include <webkit2/webkit-web-extension.h>

#include "../navigation_channel.hpp"
#include "bridge_guard.hpp"

namespace {

namespace channel = pelikent::gtk::navigation_channel;

// The UI process, for the life of this web process; none when it could not
// be reached, and then every top-level request is refused.
GDBusConnection* ui_process = nullptr;
// Requests to the bridge address: only the bridge script's, of a size a call may have.
pelikent::gtk::web_process::BridgeGuard bridge_guard;

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer) {
  bridge_guard.offer_tickets(world, frame);
}

bool is_top_level(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected) {
  const gchar* page_address = webkit_web_page_get_uri(page);
  const gchar* address = redirected != nullptr ? webkit_uri_response_get_uri(redirected)
                                               : webkit_uri_request_get_uri(request);
  return page_address != nullptr && address != nullptr && g_strcmp0(page_address, address) == 0;
}

bool allowed_by_ui_process(guint64 page, const gchar* address) {
  if (ui_process == nullptr) return false;
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_sync(ui_process, nullptr, channel::object_path, channel::interface_name,
                                                 channel::judge_method, g_variant_new("(ts)", page, address),
                                                 G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
                                                 channel::judge_timeout_ms, nullptr, &error);
  if (answer == nullptr) {
    g_warning("navigation to %s refused: the UI process did not answer (%s)", address, error->message);
    g_error_free(error);
    return false;
  }
  gboolean allowed = FALSE;
  g_variant_get(answer, "(b)", &allowed);
  g_variant_unref(answer);
  return allowed != FALSE;
}

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected, gpointer) {
  // TRUE cancels the request: its body never leaves this process.
  if (bridge_guard.guards(request) && !bridge_guard.admits(request)) return TRUE;
  if (!is_top_level(page, request, redirected)) return FALSE;
  const gchar* address = webkit_uri_request_get_uri(request);
  if (!allowed_by_ui_process(webkit_web_page_get_id(page), address))
    webkit_uri_request_set_uri(request, channel::refused_address);
  return FALSE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                                GVariant* data) {
  // What the UI process hands over (web_process_extension.hpp): the judge's
  // address, the bridge's scheme, the bridge script's key, the largest record.
  const gchar* address = nullptr;
  const gchar* bridge_scheme = nullptr;
  const gchar* bridge_key = nullptr;
  guint64 largest_record = 0;
  if (data != nullptr && g_variant_is_of_type(data, G_VARIANT_TYPE("(ssst)")))
    g_variant_get(data, "(&s&s&st)", &address, &bridge_scheme, &bridge_key, &largest_record);
  // Without them every request to a bridge address "pelikent-ipc:" is refused.
  bridge_guard.set(bridge_scheme != nullptr ? bridge_scheme : "pelikent-ipc", bridge_key != nullptr ? bridge_key : "",
                   static_cast<std::size_t>(largest_record));
  // The page scripts run in the page's own world, the default one.
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
  if (address != nullptr) {
    GError* error = nullptr;
    ui_process = g_dbus_connection_new_for_address_sync(address, G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT,
                                                        nullptr, nullptr, &error);
    if (ui_process == nullptr) {
      g_warning("the UI process cannot be reached: %s; every top-level navigation is refused", error->message);
      g_error_free(error);
    }
  } else {
    g_warning("no UI process address given; every top-level navigation is refused");
  }
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
