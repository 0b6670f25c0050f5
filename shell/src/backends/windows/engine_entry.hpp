// Where the backend reaches the web view engine: the one entry point of
// WebView2Loader.dll. The program loads the real loader beside the
// executable (webview2_loader.cpp); the backend's tests link a double of the
// engine in its place.
#pragma once

#include "platform/platform.hpp"
#include "webview2_header.hpp"

namespace pelikent::windows {

using CreateEnvironmentEntry = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, PCWSTR user_data_folder,
                                                        ICoreWebView2EnvironmentOptions* options,
                                                        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

// CreateCoreWebView2EnvironmentWithOptions, or why it cannot be had.
platform::Result<CreateEnvironmentEntry> engine_entry();

}  // namespace pelikent::windows
