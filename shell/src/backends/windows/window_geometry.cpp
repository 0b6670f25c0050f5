#include "window_geometry.hpp"

namespace pelikent::windows {

WindowStyles window_styles(const platform::WindowDefinition& definition) {
  WindowStyles styles;
  if (definition.decorations) {
    styles.style = WS_OVERLAPPEDWINDOW;
    if (!definition.resizable) styles.style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
  } else {
    // No title bar, no frame; minimisable from its taskbar button.
    styles.style = WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX;
    if (definition.resizable) styles.style |= WS_THICKFRAME;
    styles.drop_shadow = definition.shadow;
  }
  styles.style |= WS_CLIPCHILDREN;
  // An unowned window with this style has a taskbar button, titled as the window.
  styles.extended = WS_EX_APPWINDOW;
  return styles;
}

int scaled(int logical_pixels, UINT dpi) {
  return MulDiv(logical_pixels, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

int logical(int physical, UINT dpi) {
  return dpi == 0 ? physical : MulDiv(physical, USER_DEFAULT_SCREEN_DPI, static_cast<int>(dpi));
}

SIZE outer_size(const WindowStyles& styles, platform::LogicalSize inner, UINT dpi) {
  RECT frame{0, 0, scaled(inner.width, dpi), scaled(inner.height, dpi)};
  AdjustWindowRectExForDpi(&frame, styles.style, FALSE, styles.extended, dpi);
  return {frame.right - frame.left, frame.bottom - frame.top};
}

SIZE fitted(SIZE size, const RECT& work_area) {
  const LONG width = work_area.right - work_area.left, height = work_area.bottom - work_area.top;
  if (width <= 0 || height <= 0) return size;
  return {size.cx < width ? size.cx : width, size.cy < height ? size.cy : height};
}

RECT work_area_of(HWND window) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor)) return RECT{};
  return monitor.rcWork;
}

POINT centred(SIZE size, const RECT& work_area) {
  return {work_area.left + (work_area.right - work_area.left - size.cx) / 2,
          work_area.top + (work_area.bottom - work_area.top - size.cy) / 2};
}

}  // namespace pelikent::windows
