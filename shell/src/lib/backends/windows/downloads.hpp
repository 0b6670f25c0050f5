// Downloads the web view starts by itself (DownloadStarting), routed to the
// download hook of the window that started them. The hook picks a free name;
// the file is created at once, exclusively, so nothing else takes the name
// before the engine writes it. A download that ends without its file leaves
// no empty reservation behind.
#pragma once

#include <functional>

#include "com_ptr.hpp"
#include "platform/platform.hpp"

namespace pelikent::windows {

// Looked up at every event: the window may be gone before a long download ends.
using DownloadHookFinder = std::function<platform::DownloadHook*()>;

HRESULT handle_downloads(ICoreWebView2* view, DownloadHookFinder find_hook);

// Creates `path` empty if nothing is there; false when it exists already.
bool reserve_file(const std::filesystem::path& path);

}  // namespace pelikent::windows
