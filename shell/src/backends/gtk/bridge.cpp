#include "bridge.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include <libsoup/soup.h>

#include "codecs/json_string_literal.hpp"
#include "bridge_key.hpp"
#include "c_callback_guard.hpp"
#include "document_channel.hpp"
#include "local_scheme.hpp"
#include "backends/shared/parted_bodies.hpp"
#include "request_body.hpp"
#include "scheme_response.hpp"

extern const unsigned char pelikent_bridge_js[];
extern const std::size_t pelikent_bridge_js_size;

namespace pelikent::gtk {
namespace {

void refuse(WebKitURISchemeRequest* request, guint status, std::string_view why, const char* origin) {
  SchemeResponse response{.status = status, .content_type = "application/json", .headers = {}};
  if (origin != nullptr) response.headers.emplace_back("Access-Control-Allow-Origin", origin);
  finish_request(request, response, codecs::json_string_literal(why));
}

// "/<percent-encoded command>" → the command name.
std::optional<std::string> command_of(const gchar* path) {
  if (path == nullptr || path[0] != '/' || path[1] == '\0') return std::nullopt;
  gchar* name = g_uri_unescape_string(path + 1, nullptr);
  if (name == nullptr) return std::nullopt;
  std::string command(name);
  g_free(name);
  return command;
}

// What the page writes into the bridge address besides the command: its
// body's length in UTF-16 units ("units", UTF-8 needs at most three bytes
// per unit) and, for a record sent in parts, the call's id, the part's
// index, the whole record's length in units and a mark on the last part.
// The web process lets through only claims that the bridge script makes
// (web_process/bridge_guard.hpp); they are judged again here, alike.
struct BridgeQuery {
  std::size_t units = 0;
  std::optional<std::string> call;
  std::size_t part = 0;
  std::size_t whole_units = 0;
  bool last = false;
  // The sending document, as the web process wrote it in (document_channel.hpp);
  // 0 where it did not.
  guint64 frame = 0;
  guint64 document = 0;
};

std::optional<std::size_t> number_in(GHashTable* params, const char* name) {
  const auto* text = static_cast<const gchar*>(g_hash_table_lookup(params, name));
  if (text == nullptr) return std::nullopt;
  return shared::claimed_number(text);
}

constexpr std::string_view dishonest_claims = "the bridge address's lengths are not the bridge script's";

platform::Result<BridgeQuery> query_from(GHashTable* params) {
  BridgeQuery query;
  const std::optional<std::size_t> units = number_in(params, "units");
  if (!units) return platform::failure(std::string(dishonest_claims));
  if (*units > shared::part_units) return platform::failure("a bridge request holds at most one part");
  query.units = *units;
  const auto* call = static_cast<const gchar*>(g_hash_table_lookup(params, "call"));
  if (call == nullptr) {
    if (g_hash_table_contains(params, "whole")) return platform::failure(std::string(dishonest_claims));
    return query;
  }
  const std::optional<std::size_t> part = number_in(params, "part");
  const std::optional<std::size_t> whole = number_in(params, "whole");
  if (!part || !whole || *units > *whole) return platform::failure(std::string(dishonest_claims));
  query.call = call;
  query.part = *part;
  query.whole_units = *whole;
  query.last = g_hash_table_contains(params, "last");
  return query;
}

platform::Result<BridgeQuery> query_of(const gchar* uri) {
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED_QUERY, nullptr);
  if (parsed == nullptr) return platform::failure(std::string(dishonest_claims));
  const gchar* text = g_uri_get_query(parsed);
  GHashTable* params = text != nullptr ? g_uri_parse_params(text, -1, "&", G_URI_PARAMS_NONE, nullptr) : nullptr;
  platform::Result<BridgeQuery> query = platform::failure(std::string(dishonest_claims));
  if (params != nullptr) {
    query = query_from(params);
    if (query)
      for (auto [name, into] : {std::pair{document_channel::frame_parameter, &query->frame},
                                std::pair{document_channel::document_parameter, &query->document}})
        if (const auto* text = static_cast<const gchar*>(g_hash_table_lookup(params, name)); text != nullptr)
          *into = g_ascii_strtoull(text, nullptr, 10);
    g_hash_table_unref(params);
  }
  g_uri_unref(parsed);
  return query;
}

// A frame, as the calls in parts know their senders.
const void* sender_of(guint64 frame) { return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(frame)); }

// The bridge script's body is a string, which fetch sends with this type
// and nothing else does: a Blob's type is lower case, other bodies have
// another type or none. A body of any other kind is not asked for: the
// engine's own reading of a body that holds a Blob (a Blob, a File, a form
// with one) dereferences nothing in this process and brings it down. (A
// request that sets this type itself on such a body looks the same here;
// it needs the key.)
constexpr std::string_view text_body_type = "text/plain;charset=UTF-8";

// The wake-ups of the calls in parts, on the UI thread's main loop.
struct BridgeState {
  BridgeState(BridgeHost& bridge_host, shared::CallRouting& call_routing, std::string pages)
      : host(bridge_host),
        calls(call_routing),
        local_pages(std::move(pages)),
        parted([this](auto after) { wake_after(after); }) {}
  ~BridgeState() {
    for (const guint source : wake_ups) g_source_remove(source);
    for (WebKitWebView* view : watched) {
      g_signal_handlers_disconnect_by_data(view, this);
      g_object_weak_unref(G_OBJECT(view), view_gone, this);
    }
  }
  BridgeState(const BridgeState&) = delete;
  BridgeState& operator=(const BridgeState&) = delete;

  void wake_after(shared::PartedBodies::Clock::duration after) {
    // Rounded up: a wake-up a little early finds nothing due and asks again.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(after).count() + 1;
    auto* context = new std::pair<BridgeState*, guint>(this, 0);
    context->second = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(ms),
        [](gpointer data) -> gboolean {
          auto* woken = static_cast<std::pair<BridgeState*, guint>*>(data);
          std::erase(woken->first->wake_ups, woken->second);
          woken->first->parted.drop_abandoned();
          return G_SOURCE_REMOVE;
        },
        context, [](gpointer data) { delete static_cast<std::pair<BridgeState*, guint>*>(data); });
    wake_ups.push_back(context->second);
  }

  // A view's calls in parts end with their documents: when its main frame
  // commits a new document (frames go with it), when a frame's document
  // goes (the web process tells), or the view goes, not only when their
  // time is up.
  void watch(WebKitWebView* view) {
    if (std::ranges::find(watched, view) != watched.end()) return;
    watched.push_back(view);
    g_signal_connect(view, "user-message-received",
                     G_CALLBACK(+[](WebKitWebView* from, WebKitUserMessage* message, gpointer self) -> gboolean {
                       if (g_strcmp0(webkit_user_message_get_name(message), document_channel::gone_message) != 0)
                         return FALSE;
                       guarded("dropping the calls of a frame's document that went", [&] {
                         GVariant* parameters = webkit_user_message_get_parameters(message);
                         if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(tt)"))) return;
                         guint64 frame = 0;
                         guint64 document = 0;
                         g_variant_get(parameters, "(tt)", &frame, &document);
                         static_cast<BridgeState*>(self)->parted.drop_document(from, sender_of(frame), document);
                       });
                       return TRUE;
                     }),
                     this);
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView* changed, WebKitLoadEvent event, gpointer self) {
                       guarded("dropping the calls of a page that went", [&] {
                         if (event == WEBKIT_LOAD_COMMITTED) static_cast<BridgeState*>(self)->parted.drop_view(changed);
                       });
                     }),
                     this);
    g_object_weak_ref(G_OBJECT(view), view_gone, this);
  }

  static void view_gone(gpointer self, GObject* view) {
    guarded("dropping the calls of a view that went", [&] {
      auto& state = *static_cast<BridgeState*>(self);
      std::erase(state.watched, reinterpret_cast<WebKitWebView*>(view));
      state.parted.drop_view(view);
    });
  }

  BridgeHost& host;
  shared::CallRouting& calls;
  std::string local_pages;  // App::local_origin().pages: Caller.local
  shared::PartedBodies parted;
  std::vector<guint> wake_ups;
  std::vector<WebKitWebView*> watched;
};

// The argument record: the body of this request; for a call in parts,
// nothing until its last part has come, then the whole record, or the
// reply of the command that took the parts as they came. Never more than
// `limit` bytes are taken in; a record that is larger, or says it is,
// fails with body_over_limit.
platform::Result<shared::PartedBodies::Outcome> record_of(WebKitURISchemeRequest* request, BridgeState& state,
                                                          const BridgeQuery& query, const platform::Caller& caller,
                                                          const std::string& command, std::size_t limit) {
  // Each UTF-16 unit is at least one byte: a claim over the limit is over it.
  if ((query.call ? query.whole_units : query.units) > limit) return platform::failure(std::string(body_over_limit));
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  platform::Result<shared::PartedBodies::Outcome> record;
  // A body longer than its claim can be is read no further (and a call in
  // parts ends with it).
  if (!query.call) {
    std::string body;
    platform::Result<> read = append_claimed_text(body, stream, query.units, limit);
    record = read ? platform::Result<shared::PartedBodies::Outcome>(std::move(body)) : platform::failure(read.error());
  } else {
    const shared::PartedBodies::Part part{.view = webkit_uri_scheme_request_get_web_view(request),
                                          .sender = sender_of(query.frame),
                                          .document = query.document,
                                          .origin = caller.origin,
                                          .call = *query.call,
                                          .command = command,
                                          .index = query.part,
                                          .last = query.last,
                                          .whole_size_least = query.whole_units,
                                          .whole_size_bound = query.whole_units * 3,
                                          .largest_record = limit};
    if (query.part == 0) state.watch(webkit_uri_scheme_request_get_web_view(request));
    record = state.parted.take(part, shared::PartedBodies::AppendPart([&](std::string& text, std::size_t room) {
                                 return append_claimed_text(text, stream, query.units, room);
                               }),
                               [&] { return state.calls.open_parted(caller, command); });
  }
  if (stream != nullptr) g_object_unref(stream);
  return record;
}

struct Answer {
  SchemeResponse response;
  std::string body;
};

Answer refusal(guint status, std::string_view why, const char* origin) {
  Answer answer{{.status = status, .content_type = "application/json", .headers = {}},
                codecs::json_string_literal(why)};
  if (origin != nullptr) answer.response.headers.emplace_back("Access-Control-Allow-Origin", origin);
  return answer;
}

Answer answer_call(WebKitURISchemeRequest* request, BridgeState& state) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers != nullptr ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  if (origin == nullptr) return refusal(403, "bridge calls need the engine's Origin header", nullptr);
  const gchar* method = webkit_uri_scheme_request_get_http_method(request);
  if (method == nullptr || g_strcmp0(method, "POST") != 0)
    return refusal(405, "bridge calls are POST requests", origin);
  // A page's own request to this address: its body is never read.
  if (!is_bridge_call_key(soup_message_headers_get_one(headers, bridge_key_header)))
    return refusal(403, "bridge calls come through the page's bridge only", origin);
  if (const char* type = soup_message_headers_get_one(headers, "Content-Type");
      type == nullptr || type != text_body_type)
    return refusal(400, "bridge calls carry their record as text", origin);

  const std::optional<std::string> label = state.host.label_of(webkit_uri_scheme_request_get_web_view(request));
  if (!label) return refusal(403, "the call comes from no window of this program", origin);
  const std::optional<std::string> command = command_of(webkit_uri_scheme_request_get_path(request));
  if (!command) return refusal(400, "no command named in the bridge address", origin);

  // Judged before the body: a refused call's body is never read.
  const platform::Caller caller{
      .window_label = *label, .webview_label = *label, .origin = origin, .local = origin == state.local_pages};
  const platform::Result<platform::Admission> admission = state.calls.admit(caller, *command);
  if (!admission) return refusal(400, admission.error(), origin);

  const platform::Result<BridgeQuery> query = query_of(webkit_uri_scheme_request_get_uri(request));
  if (!query) return refusal(400, query.error(), origin);
  platform::Result<shared::PartedBodies::Outcome> record =
      record_of(request, state, *query, caller, *command, admission->largest_record);

  Answer answer{{.status = 200, .content_type = "application/json", .headers = {}}, {}};
  answer.response.headers.emplace_back("Access-Control-Allow-Origin", origin);
  answer.response.headers.emplace_back("Cache-Control", "no-store");
  if (!record && record.error() == body_over_limit) {
    platform::Reply reply = state.calls.oversized(caller, *command, admission->largest_record);
    answer.response.status = 400;
    answer.body = std::move(reply.json);
    return answer;
  }
  if (!record) return refusal(400, record.error(), origin);
  // A part taken, more to come.
  if (std::holds_alternative<shared::PartedBodies::Waiting>(*record)) {
    answer.response.status = 202;
    answer.body = "null";
    return answer;
  }
  // The command took the parts as they came and has answered.
  if (auto* reply = std::get_if<platform::Reply>(&*record)) {
    if (!reply->ok) answer.response.status = 400;
    answer.body = std::move(reply->json);
    return answer;
  }
  std::string& body = std::get<std::string>(*record);
  if (body.empty()) body = "{}";

  std::optional<platform::Reply> reply = state.calls.call(caller, *command, body);
  if (!reply) {
    answer.response.status = 404;
    answer.body = codecs::json_string_literal("unknown command: " + *command);
    return answer;
  }
  if (!reply->ok) answer.response.status = 400;
  answer.body = std::move(reply->json);
  return answer;
}

void on_bridge_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& state = *static_cast<BridgeState*>(data);
  bool finished = false;
  try {
    Answer answer = answer_call(request, state);
    finished = true;
    finish_request(request, answer.response, std::move(answer.body));
  } catch (...) {
    // Out of memory in a command, or anything else: the call fails, the
    // program goes on.
    if (finished) return;
    try {
      SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
      refuse(request, 500, "the call could not be carried out",
             headers != nullptr ? soup_message_headers_get_one(headers, "Origin") : nullptr);
    } catch (...) {
    }
  }
}

}  // namespace

void register_bridge_scheme(WebKitWebContext* context, BridgeHost& host, shared::CallRouting& calls) {
  const std::string scheme(bridge_scheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_bridge_request,
                                         new BridgeState(host, calls, local_origin().pages),
                                         [](gpointer state) { delete static_cast<BridgeState*>(state); });
  // Secure: an https page may call it without mixed-content blocking.
  // CORS-enabled: fetch may reach it at all from another origin.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

std::string bridge_script() {
  return with_bridge_key({reinterpret_cast<const char*>(pelikent_bridge_js), pelikent_bridge_js_size});
}

}  // namespace pelikent::gtk
