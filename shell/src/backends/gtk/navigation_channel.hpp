// What the UI process and the web process extension (web_process/) agree on
// for deciding top-level navigations before they are requested. Plain
// constants: both sides include it, and the extension includes nothing of
// WebKit's UI-process API.
//
// The extension connects, once per web process, to a peer-to-peer D-Bus
// server of the UI process whose address it finds in its initialization
// data, and asks Judge(page id, address) -> allowed before each top-level
// request and each redirect hop of one. The UI process answers with the
// navigation hook of the window whose web view has that page id (no hook:
// allowed).
#pragma once

namespace pelikent::gtk::navigation_channel {

inline constexpr const char* object_path = "/tr/com/pelikent/Navigation";
inline constexpr const char* interface_name = "tr.com.pelikent.Navigation";
inline constexpr const char* judge_method = "Judge";

// Introspection of the one method, for the server side.
inline constexpr const char* interface_xml =
    "<node><interface name='tr.com.pelikent.Navigation'>"
    "<method name='Judge'>"
    "<arg type='t' name='page' direction='in'/>"
    "<arg type='s' name='address' direction='in'/>"
    "<arg type='b' name='allowed' direction='out'/>"
    "</method></interface></node>";

// A refused request is sent here instead: an address no part of the engine
// can load, so the load fails in the web process without anything leaving
// it, and the page on screen stays (a cancelled request would commit an
// empty document instead).
inline constexpr const char* refused_address = "pelikent-refused:";

// How long the web process waits for an answer before it refuses the
// request itself (a UI process that does not answer is hung or gone).
inline constexpr int judge_timeout_ms = 20000;

}  // namespace pelikent::gtk::navigation_channel
