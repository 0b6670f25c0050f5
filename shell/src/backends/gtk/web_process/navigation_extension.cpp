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
// Requests to the bridge address are guarded here too (bridge_guard.hpp),
// and each one that passes is told which document sent it: its frame and the
// document's number in the frame, which the UI process cannot see. The UI
// process is told as well when a frame's document goes (the frame navigates,
// is removed, or gets a new document), so that what the document's calls in
// parts hold goes with it (../document_channel.hpp).
#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <gio/gio.h>
#include <glib.h>
#include <webkit2/webkit-web-extension.h>

#include "../document_channel.hpp"
#include "../navigation_channel.hpp"
#include "bridge_guard.hpp"

namespace {

namespace channel = pelikent::gtk::navigation_channel;

// The UI process: its judge's address and the token it knows this process
// by, and the connection to it, made again when it was lost (the judge
// closes a connection that has not said the token in time). None when it
// cannot be reached, and then every top-level request is refused.
std::string judge_address;
std::string judge_token;
GDBusConnection* ui_process = nullptr;

// Connects and says the token, before the D-Bus handshake.
GDBusConnection* connect_to_ui_process(GError** error) {
  GIOStream* stream = g_dbus_address_get_stream_sync(judge_address.c_str(), nullptr, nullptr, error);
  if (stream == nullptr) return nullptr;
  GDBusConnection* connection = nullptr;
  if (g_output_stream_write_all(g_io_stream_get_output_stream(stream), judge_token.data(), judge_token.size(), nullptr,
                                nullptr, error))
    connection = g_dbus_connection_new_sync(stream, nullptr, G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, nullptr,
                                            nullptr, error);
  g_object_unref(stream);
  return connection;
}

// The connection, made again if it is gone.
GDBusConnection* ui_process_connection() {
  if (ui_process != nullptr && !g_dbus_connection_is_closed(ui_process)) return ui_process;
  g_clear_object(&ui_process);
  if (judge_address.empty()) return nullptr;
  GError* error = nullptr;
  ui_process = connect_to_ui_process(&error);
  if (ui_process == nullptr) {
    g_warning("the UI process cannot be reached: %s; top-level navigations are refused", error->message);
    g_error_free(error);
  }
  return ui_process;
}
// Requests to the bridge address: only the bridge script's, of a size a call may have.
pelikent::gtk::web_process::BridgeGuard bridge_guard;

namespace documents = pelikent::gtk::document_channel;

WebKitWebExtension* this_extension = nullptr;

// A document of a frame: the frame's id and the document's number, which
// rises with every document of this process (so with every one of a frame).
struct Document {
  guint64 frame;
  guint64 number;
};
guint64 documents_made = 0;
// The latest document's number of each frame that had one, for the latest
// frames: pagehide tells of the others' ends.
std::map<guint64, guint64> latest_documents;
constexpr std::size_t most_frames_kept = 4096;
// Tickets handed out and not used yet, with the document that asked
// (as many as the guard keeps, the oldest pushed out first).
std::deque<std::pair<std::string, Document>> tickets;
constexpr std::size_t most_tickets = 4096;
// Where the page's scripts cannot reach: the watch on each document's end.
WebKitScriptWorld* watch_world = nullptr;

void tell_gone(guint64 page_id, Document document) {
  WebKitWebPage* page = webkit_web_extension_get_page(this_extension, page_id);
  if (page == nullptr) return;
  webkit_web_page_send_message_to_view(
      page, webkit_user_message_new(documents::gone_message, g_variant_new("(tt)", document.frame, document.number)),
      nullptr, nullptr, nullptr);
}

struct Watched {
  guint64 page;
  Document document;
};

void on_document_hidden(gpointer data) {
  const auto& watched = *static_cast<const Watched*>(data);
  tell_gone(watched.page, watched.document);
}

// The ticket function of the bridge guard (bridge_guard.hpp), which also
// notes the document that asked.
char* on_ticket_asked(const char* key, gpointer data) {
  const Document document = *static_cast<const Document*>(data);
  std::string ticket = bridge_guard.issue(key);
  if (!ticket.empty()) {
    if (tickets.size() == most_tickets) tickets.pop_front();
    tickets.emplace_back(ticket, document);
  }
  return g_strdup(ticket.c_str());
}

void offer_tickets(WebKitScriptWorld* world, WebKitFrame* frame, Document document) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  if (context == nullptr) return;
  JSCValue* function = jsc_value_new_function(
      context, nullptr, G_CALLBACK(on_ticket_asked), new Document(document),
      [](gpointer data) { delete static_cast<Document*>(data); }, G_TYPE_STRING, 1, G_TYPE_STRING);
  JSCValue* global = jsc_context_get_global_object(context);
  // Not enumerable: nothing of the page's own. Calling it needs the key.
  jsc_value_object_define_property_data(global, pelikent::gtk::web_process::ticket_function,
                                        JSC_VALUE_PROPERTY_CONFIGURABLE, function);
  g_object_unref(global);
  g_object_unref(function);
  g_object_unref(context);
}

// The document's end (pagehide: it navigates or its frame is removed), seen
// from a world of our own, where the page cannot take the listener away.
void watch_end(WebKitWebPage* page, WebKitFrame* frame, Document document) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, watch_world);
  if (context == nullptr) return;
  JSCValue* function = jsc_value_new_function(
      context, nullptr, G_CALLBACK(on_document_hidden), new Watched{webkit_web_page_get_id(page), document},
      [](gpointer data) { delete static_cast<Watched*>(data); }, G_TYPE_NONE, 0);
  jsc_context_set_value(context, "__pelikentDocumentGone", function);
  JSCValue* result = jsc_context_evaluate(
      context, "addEventListener('pagehide', () => __pelikentDocumentGone(), { once: true });", -1);
  if (result != nullptr) g_object_unref(result);
  g_object_unref(function);
  g_object_unref(context);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  // A new document in the frame: the one before it is gone.
  const guint64 frame_id = webkit_frame_get_id(frame);
  guint64& latest = latest_documents[frame_id];
  if (latest > 0) tell_gone(webkit_web_page_get_id(page), {frame_id, latest});
  const Document document{frame_id, latest = ++documents_made};
  // Frame ids rise too: the oldest frame's note goes first.
  if (latest_documents.size() > most_frames_kept) latest_documents.erase(latest_documents.begin());
  offer_tickets(world, frame, document);
  watch_end(page, frame, document);
}

// The bridge request's address with the sending document written into it,
// in place of any parameter of those names that it carried. The rest of the
// address stays byte for byte, as it was encoded.
std::string with_document(std::string_view uri, Document document) {
  const std::size_t fragment_at = std::min(uri.find('#'), uri.size());
  const std::string_view fragment = uri.substr(fragment_at);
  const std::string_view before = uri.substr(0, fragment_at);
  const std::size_t query_at = std::min(before.find('?'), before.size());
  std::string address(before.substr(0, query_at));
  std::string query;
  std::string_view rest = query_at < before.size() ? before.substr(query_at + 1) : std::string_view();
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('&'), rest.size());
    const std::string_view pair = rest.substr(0, end);
    const std::string_view name = pair.substr(0, pair.find('='));
    if (!pair.empty() && name != documents::frame_parameter && name != documents::document_parameter) {
      if (!query.empty()) query += '&';
      query += pair;
    }
    rest = end < rest.size() ? rest.substr(end + 1) : std::string_view();
  }
  if (!query.empty()) query += '&';
  query += std::string(documents::frame_parameter) + "=" + std::to_string(document.frame) + "&" +
           documents::document_parameter + "=" + std::to_string(document.number);
  return address + "?" + query + std::string(fragment);
}

// The document that the bridge request's ticket was handed to; the ticket's
// note is used up with it.
std::optional<Document> document_of(WebKitURIRequest* request) {
  GUri* parsed = g_uri_parse(webkit_uri_request_get_uri(request), G_URI_FLAGS_ENCODED_QUERY, nullptr);
  if (parsed == nullptr) return std::nullopt;
  std::optional<Document> found;
  const gchar* query = g_uri_get_query(parsed);
  GHashTable* params = query != nullptr ? g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr) : nullptr;
  if (params != nullptr) {
    const auto* ticket =
        static_cast<const gchar*>(g_hash_table_lookup(params, pelikent::gtk::web_process::ticket_parameter));
    if (ticket != nullptr)
      for (auto at = tickets.begin(); at != tickets.end(); ++at)
        if (at->first == ticket) {
          found = at->second;
          tickets.erase(at);
          break;
        }
    g_hash_table_unref(params);
  }
  g_uri_unref(parsed);
  return found;
}

bool is_top_level(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected) {
  const gchar* page_address = webkit_web_page_get_uri(page);
  const gchar* address =
      redirected != nullptr ? webkit_uri_response_get_uri(redirected) : webkit_uri_request_get_uri(request);
  return page_address != nullptr && address != nullptr && g_strcmp0(page_address, address) == 0;
}

GVariant* ask_ui_process(GDBusConnection* connection, guint64 page, const gchar* address, GError** error) {
  return g_dbus_connection_call_sync(connection, nullptr, channel::object_path, channel::interface_name,
                                     channel::judge_method, g_variant_new("(ts)", page, address), G_VARIANT_TYPE("(b)"),
                                     G_DBUS_CALL_FLAGS_NONE, channel::judge_timeout_ms, nullptr, error);
}

bool allowed_by_ui_process(guint64 page, const gchar* address) {
  GDBusConnection* connection = ui_process_connection();
  if (connection == nullptr) return false;
  GError* error = nullptr;
  GVariant* answer = ask_ui_process(connection, page, address, &error);
  // Lost on the way (closed before it was heard): once more on a new one.
  if (answer == nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED)) {
    g_clear_error(&error);
    connection = ui_process_connection();
    if (connection == nullptr) return false;
    answer = ask_ui_process(connection, page, address, &error);
  }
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
  if (bridge_guard.guards(request)) {
    const std::optional<Document> document = document_of(request);
    if (!bridge_guard.admits(request)) return TRUE;
    if (document) {
      const std::string address = with_document(webkit_uri_request_get_uri(request), *document);
      if (address.empty()) return TRUE;
      webkit_uri_request_set_uri(request, address.c_str());
    }
    return FALSE;
  }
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
  // address and token, the bridge's scheme, the bridge script's key, the
  // largest record.
  const gchar* address = nullptr;
  const gchar* token = nullptr;
  const gchar* bridge_scheme = nullptr;
  const gchar* bridge_key = nullptr;
  guint64 largest_record = 0;
  if (data != nullptr && g_variant_is_of_type(data, G_VARIANT_TYPE("(sssst)")))
    g_variant_get(data, "(&s&s&s&st)", &address, &token, &bridge_scheme, &bridge_key, &largest_record);
  // Without them every request to a bridge address "pelikent-ipc:" is refused.
  bridge_guard.set(bridge_scheme != nullptr ? bridge_scheme : "pelikent-ipc", bridge_key != nullptr ? bridge_key : "",
                   static_cast<std::size_t>(largest_record));
  // The page scripts run in the page's own world, the default one.
  this_extension = extension;
  watch_world = webkit_script_world_new_with_name("pelikent-documents");
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
  if (address != nullptr && token != nullptr) {
    judge_address = address;
    judge_token = token;
    (void)ui_process_connection();
  } else {
    g_warning("no UI process address given; every top-level navigation is refused");
  }
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
