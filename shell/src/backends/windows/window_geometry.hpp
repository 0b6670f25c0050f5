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

// `size` cut down to what `work_area` holds: a window opens whole on its
// monitor and can be maximised there. A size that fits stays as it is.
SIZE fitted(SIZE size, const RECT& work_area);

// The work area of the monitor `window` is on (the primary one when none).
RECT work_area_of(HWND window);

// Top-left corner that centres `size` in `work_area`.
POINT centred(SIZE size, const RECT& work_area);

}  // namespace pelikent::windows
