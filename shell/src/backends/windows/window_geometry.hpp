// How a window definition becomes a Win32 window: its styles, and its outer
// rectangle for the monitor's DPI (inner sizes are logical pixels, 96 DPI).
#pragma once

#include <optional>

#include "platform/platform.hpp"
#include "webview2_header.hpp"

namespace pelikent::windows {

struct WindowStyles {
  DWORD style = 0;
  DWORD extended = 0;
  // Undecorated windows with a shadow get a window class of their own
  // (CS_DROPSHADOW is a class style).
  bool drop_shadow = false;
};

WindowStyles window_styles(const platform::WindowDefinition& definition);

int scaled(int logical, UINT dpi);
int logical(int physical, UINT dpi);

// The outer size that gives the logical inner size at `dpi`.
SIZE outer_size(const WindowStyles& styles, platform::LogicalSize inner, UINT dpi);

// Top-left corner that centres `size` in `work_area`.
POINT centred(SIZE size, const RECT& work_area);

}  // namespace pelikent::windows
