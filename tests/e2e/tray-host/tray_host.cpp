// A StatusNotifierWatcher and host of the tests' own, on the session bus,
// doing what a panel's tray does with a StatusNotifierItem: it takes the
// item's registration, reads its properties, and on the test's word calls
// the item's Activate, reads its dbusmenu layout and clicks an item.
//
// Writes one JSON line per event to the standard output:
//   {"event":"ready"}                               the watcher's name is owned
//   {"event":"registered","service":…,"path":…,"sender":…,"item":{…}}
//   {"event":"unregistered","service":…}            the item's owner left the bus
// and reads one command per line from the standard input, answered with
// {"reply":…} or {"error":"…"}:
//   activate | secondary             Activate(0, 0) / SecondaryActivate(0, 0)
//   layout                           AboutToShow(0), then GetLayout(0, -1, [])
//   click <id>                       AboutToShow(<id>), then Event(<id>, "clicked", 0, 0)
// Options: --no-host   IsStatusNotifierHostRegistered is false (a watcher
//                      whose panel shows nothing).
#include <gio/gio.h>
#include <gio/gunixinputstream.h>

#include <cstdio>
#include <string>

namespace {

constexpr const char* watcher_xml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>)xml";

struct Host {
  GDBusConnection* bus = nullptr;
  bool has_host = true;
  std::string service;  // the last registered item
  std::string path;
  std::string menu_path;
  GMainLoop* loop = nullptr;
};

std::string json_string(const char* text) {
  std::string out = "\"";
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c) {
    if (*c == '"' || *c == '\\') {
      out += '\\';
      out += static_cast<char>(*c);
    } else if (*c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", *c);
      out += escaped;
    } else {
      out += static_cast<char>(*c);
    }
  }
  return out + "\"";
}

// A GVariant as JSON: strings, numbers, booleans, arrays, dictionaries;
// byte arrays as hex text; a variant as its value.
std::string json_of(GVariant* value) {
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    std::string out = json_of(inner);
    g_variant_unref(inner);
    return out;
  }
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH) ||
      g_variant_is_of_type(value, G_VARIANT_TYPE_SIGNATURE))
    return json_string(g_variant_get_string(value, nullptr));
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) return g_variant_get_boolean(value) ? "true" : "false";
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) return std::to_string(g_variant_get_int32(value));
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return std::to_string(g_variant_get_uint32(value));
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_BYTESTRING)) {
    gsize size = 0;
    const auto* bytes = static_cast<const guint8*>(g_variant_get_fixed_array(value, &size, 1));
    std::string out = "\"";
    for (gsize at = 0; at < size; ++at) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", bytes[at]);
      out += hex;
    }
    return out + "\"";
  }
  if (g_variant_is_of_type(value, G_VARIANT_TYPE("a{s*}"))) {
    std::string out = "{";
    GVariantIter iter;
    g_variant_iter_init(&iter, value);
    const gchar* key = nullptr;
    GVariant* entry = nullptr;
    bool first = true;
    while (g_variant_iter_next(&iter, "{&s@*}", &key, &entry)) {
      if (!first) out += ",";
      first = false;
      out += json_string(key) + ":" + json_of(entry);
      g_variant_unref(entry);
    }
    return out + "}";
  }
  if (g_variant_is_container(value)) {
    std::string out = "[";
    const gsize count = g_variant_n_children(value);
    for (gsize at = 0; at < count; ++at) {
      GVariant* child = g_variant_get_child_value(value, at);
      if (at > 0) out += ",";
      out += json_of(child);
      g_variant_unref(child);
    }
    return out + "]";
  }
  gchar* text = g_variant_print(value, FALSE);
  std::string out = json_string(text);
  g_free(text);
  return out;
}

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

GVariant* call(Host& host, const std::string& path, const char* interface, const char* method, GVariant* arguments,
               std::string& error_text) {
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_sync(host.bus, host.service.c_str(), path.c_str(), interface, method,
                                                 arguments, nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
  if (answer == nullptr) {
    error_text = error->message;
    g_error_free(error);
  }
  return answer;
}

void on_item_vanished(GDBusConnection*, const gchar* name, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  say(std::string("{\"event\":\"unregistered\",\"service\":") + json_string(name) + "}");
  g_dbus_connection_emit_signal(host.bus, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                "StatusNotifierItemUnregistered", g_variant_new("(s)", name), nullptr);
  if (host.service == name) host.service.clear();
}

// As a host does on a registration: every property of the item, read now.
void on_register(Host& host, const gchar* sender, const gchar* argument) {
  const std::string given = argument;
  host.service = given.starts_with("/") ? sender : given;
  host.path = given.starts_with("/") ? given : "/StatusNotifierItem";
  std::string error_text;
  GVariant* all = call(host, host.path, "org.freedesktop.DBus.Properties", "GetAll",
                       g_variant_new("(s)", "org.kde.StatusNotifierItem"), error_text);
  std::string item = "null";
  if (all != nullptr) {
    GVariant* properties = g_variant_get_child_value(all, 0);
    item = json_of(properties);
    GVariant* menu = g_variant_lookup_value(properties, "Menu", G_VARIANT_TYPE_OBJECT_PATH);
    host.menu_path = menu != nullptr ? g_variant_get_string(menu, nullptr) : "";
    if (menu != nullptr) g_variant_unref(menu);
    g_variant_unref(properties);
    g_variant_unref(all);
  }
  g_bus_watch_name_on_connection(host.bus, host.service.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                                 on_item_vanished, &host, nullptr);
  say(std::string("{\"event\":\"registered\",\"service\":") + json_string(host.service.c_str()) +
      ",\"path\":" + json_string(host.path.c_str()) + ",\"sender\":" + json_string(sender) + ",\"item\":" + item +
      (all == nullptr ? ",\"error\":" + json_string(error_text.c_str()) : std::string()) + "}");
  g_dbus_connection_emit_signal(host.bus, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                "StatusNotifierItemRegistered", g_variant_new("(s)", host.service.c_str()), nullptr);
}

void watcher_method(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  const gchar* argument = nullptr;
  g_variant_get(parameters, "(&s)", &argument);
  const std::string registered = argument;
  const std::string name = method;
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (name == "RegisterStatusNotifierItem") on_register(host, sender, registered.c_str());
}

GVariant* watcher_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                           gpointer data) {
  auto& host = *static_cast<Host*>(data);
  const std::string property = name;
  if (property == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(host.has_host);
  if (property == "ProtocolVersion") return g_variant_new_int32(0);
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  if (!host.service.empty()) g_variant_builder_add(&items, "s", (host.service + host.path).c_str());
  return g_variant_builder_end(&items);
}

constexpr GDBusInterfaceVTable watcher_vtable{watcher_method, watcher_property, nullptr, {}};

void answer(GVariant* value, const std::string& error_text) {
  if (value == nullptr) {
    say("{\"error\":" + json_string(error_text.c_str()) + "}");
    return;
  }
  say("{\"reply\":" + json_of(value) + "}");
  g_variant_unref(value);
}

void run_command(Host& host, const std::string& line) {
  std::string error_text;
  if (host.service.empty()) {
    say("{\"error\":\"no item registered\"}");
  } else if (line == "activate" || line == "secondary") {
    answer(call(host, host.path, "org.kde.StatusNotifierItem", line == "activate" ? "Activate" : "SecondaryActivate",
                g_variant_new("(ii)", 0, 0), error_text),
           error_text);
  } else if (line == "layout") {
    GVariant* shown =
        call(host, host.menu_path, "com.canonical.dbusmenu", "AboutToShow", g_variant_new("(i)", 0), error_text);
    if (shown != nullptr) g_variant_unref(shown);
    const gchar* none[] = {nullptr};
    answer(call(host, host.menu_path, "com.canonical.dbusmenu", "GetLayout", g_variant_new("(ii^as)", 0, -1, none),
                error_text),
           error_text);
  } else if (line.starts_with("click ")) {
    const int id = std::stoi(line.substr(6));
    GVariant* shown =
        call(host, host.menu_path, "com.canonical.dbusmenu", "AboutToShow", g_variant_new("(i)", id), error_text);
    if (shown != nullptr) g_variant_unref(shown);
    answer(call(host, host.menu_path, "com.canonical.dbusmenu", "Event",
                g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), error_text),
           error_text);
  } else {
    say("{\"error\":\"unknown command\"}");
  }
}

void on_line(GObject* source, GAsyncResult* result, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  auto* input = G_DATA_INPUT_STREAM(source);
  gsize length = 0;
  gchar* line = g_data_input_stream_read_line_finish_utf8(input, result, &length, nullptr);
  if (line == nullptr) {
    g_main_loop_quit(host.loop);  // the test closed our input: done
    return;
  }
  run_command(host, line);
  g_free(line);
  g_data_input_stream_read_line_async(input, G_PRIORITY_DEFAULT, nullptr, on_line, &host);
}

void on_acquired(GDBusConnection*, const gchar*, gpointer) { say("{\"event\":\"ready\"}"); }

void on_lost(GDBusConnection*, const gchar* name, gpointer data) {
  std::fprintf(stderr, "could not own %s\n", name);
  g_main_loop_quit(static_cast<Host*>(data)->loop);
}

}  // namespace

int main(int argc, char** argv) {
  Host host;
  for (int at = 1; at < argc; ++at)
    if (std::string(argv[at]) == "--no-host") host.has_host = false;
  GError* error = nullptr;
  host.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (host.bus == nullptr) {
    std::fprintf(stderr, "no session bus: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(watcher_xml, nullptr);
  g_dbus_connection_register_object(host.bus, "/StatusNotifierWatcher", node->interfaces[0], &watcher_vtable, &host,
                                    nullptr, nullptr);
  host.loop = g_main_loop_new(nullptr, FALSE);
  g_bus_own_name_on_connection(host.bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE, on_acquired,
                               on_lost, &host, nullptr);
  GInputStream* standard_input = g_unix_input_stream_new(0, FALSE);
  GDataInputStream* lines = g_data_input_stream_new(standard_input);
  g_data_input_stream_read_line_async(lines, G_PRIORITY_DEFAULT, nullptr, on_line, &host);
  g_main_loop_run(host.loop);
  g_object_unref(lines);
  g_object_unref(standard_input);
  g_dbus_node_info_unref(node);
  return 0;
}
