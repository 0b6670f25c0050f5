// Downloads the web view starts by itself (DownloadStarting), routed to the
// download hook of the window that started them, with the name the download
// gives itself (its Content-Disposition; none, and the hook takes the
// address's). The hook picks the file's
// name (and may hold it with an empty file, DownloadRequested::reserved); the
// engine writes there without its own download bubble. A download that ends
// without its file leaves no empty reservation of the hook's behind.
#pragma once

#include <functional>

#include "com_ptr.hpp"
#include "platform/platform.hpp"

namespace pelikent::windows {

// Looked up at every event: the window may be gone before a long download ends.
using DownloadHookFinder = std::function<platform::DownloadHook*()>;

HRESULT handle_downloads(ICoreWebView2* view, DownloadHookFinder find_hook);

}  // namespace pelikent::windows
