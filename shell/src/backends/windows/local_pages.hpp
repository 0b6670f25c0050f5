// Local pages: the asset table served under http://pelikent.localhost, the
// shell's own origin on this engine (a host of its own under ".localhost",
// answered by the web view itself, never by the network).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "com_ptr.hpp"
#include "codecs/url.hpp"
#include "window_component.hpp"
#include "platform/platform.hpp"

namespace pelikent::windows {

inline constexpr std::string_view local_origin = "http://pelikent.localhost";

// A name without a scheme ("splashscreen.html") names a local page.
std::string web_view_address(std::string_view url);
// How an address stands to the local origin (codecs/url.hpp's
// match_origin): exact is a local page; an imitation (the local host with a
// user name, a port or another scheme) is refused wherever it is met, as
// the engine would fetch it from the loopback address.
OriginMatch match_local_origin(std::string_view address);
bool is_local_address(std::string_view address);
// The path of a local address ("/print.html"), without query or fragment.
std::string local_path(std::string_view address);

// Whether a window is one of the shell's own pages (its start page is
// local: the splash, print windows): only those get the local pages. Any
// other (the panel's) is refused them, whatever asks (its document, a
// frame, an image, a fetch), as a remote page cannot reach the shell's own
// scheme on WebKitGTK.
enum class LocalPages { served, refused };

// The one view of the profile whose filter takes the requests of shared and
// service workers for the local host. The engine raises a worker's request
// on any view that has a filter for workers, not on the worker's own window
// (ICoreWebView2_22), so one view asks for them, as the reference advises,
// and answers each by the worker's origin, as the worker's own window would
// (make_local_pages_component). When that view goes, the next one still open takes
// the filter over. UI thread only.
class WorkerRequests {
 public:
  // A view whose local-page handler is in place: it holds the workers'
  // filter if no view does.
  void view_ready(ICoreWebView2* view);
  // The view is closed or about to be released.
  void view_gone(ICoreWebView2* view);
  ICoreWebView2* holder() const { return holder_; }

 private:
  void hand_over();
  std::vector<ICoreWebView2*> views_;  // in the order they came
  ICoreWebView2* holder_ = nullptr;
};

// Answers every request of the view at the local host: from the asset
// table, or refused (403); none goes to the network, and no page frames
// one. A request at the local host in another form (a user name, a port,
// another scheme) is refused in every window. A worker's request for a
// local page is served only to a worker of the local origin itself (its
// Origin header, else its Referer), whichever view the engine raised it
// on; any other worker's is refused. The window's safety rests on it: a
// failed registration fails it.
platform::Result<std::unique_ptr<WindowComponent>> make_local_pages_component(const ViewContext& context);

}  // namespace pelikent::windows
