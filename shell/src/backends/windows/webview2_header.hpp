// The WebView2 SDK's header, as every file of the backend (and the test
// double) includes it. With mingw the interfaces' IID_* constants stand in
// for __uuidof, which does not link.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "WebView2.h"
