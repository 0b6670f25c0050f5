// The web process's guard of the bridge address: a request to it that the
// bridge script did not make, that claims a body longer than one part or a
// record larger than any call may bring, or whose claims are not numbers,
// is cancelled here, before the request is sent. The engine
// copies a request's body into the UI process before the bridge there can
// look at it, so a page's own post of a gigabyte would cost the UI process
// that gigabyte, however it is answered.
//
// The bridge script's key travels in a request header, which the engine
// shows a web process extension only for http requests. So the script asks
// this guard for a ticket first, through a function that the guard puts
// into every frame's window before any script runs (the bridge script
// keeps its own copy): given the key, it hands out a ticket for one
// request, which the script writes into that request's address. A page
// that reads a ticket from an answered request's address finds it used,
// and a page without the key gets none.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include <webkit2/webkit-web-extension.h>

namespace pelikent::gtk::web_process {

// The name of the function in each frame's window, and of the ticket in the address.
inline constexpr const char* ticket_function = "__PELIKENT_BRIDGE_TICKET__";
inline constexpr const char* ticket_parameter = "ticket";

class BridgeGuard {
 public:
  // `scheme`: the bridge's ("pelikent-ipc"); `key`: the bridge script's,
  // empty when the UI process gave none (then every request is refused).
  void set(std::string scheme, std::string key, std::size_t largest_record);

  // Whether the request goes to the bridge at all.
  bool guards(WebKitURIRequest* request) const;
  // Whether a request to the bridge may be sent; uses its ticket up.
  bool admits(WebKitURIRequest* request);

  // A ticket for the holder of the key; empty for anyone else.
  std::string issue(const char* key);

 private:
  std::string scheme_prefix_ = "pelikent-ipc:";
  std::string key_;
  std::size_t largest_record_ = 0;
  // Tickets issued and not used yet, the oldest first; a script that asked
  // for one and then sent nothing leaves it here until it is pushed out.
  std::deque<std::string> tickets_;
};

}  // namespace pelikent::gtk::web_process
