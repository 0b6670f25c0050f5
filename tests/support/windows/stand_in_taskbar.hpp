// A window of the class Shell_TrayWnd stands in for the taskbar under Wine:
// Wine's shell32 hands it every Shell_NotifyIconW call of any process of the
// prefix as WM_COPYDATA (the command in dwData, the icon's record in Wine's
// own layout, below). The thread that makes it must handle its messages.
#pragma once

#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace pelikent::testing {

// Wine 8's record of a Shell_NotifyIconW call, as its explorer reads it.
struct WineIconRecord {
  LONG window;
  UINT id;
  UINT flags;
  UINT callback_message;
  WCHAR tip[128];
  DWORD state;
  DWORD state_mask;
  WCHAR info[256];
  UINT version;  // or the balloon's time-out
  WCHAR info_title[64];
  DWORD info_flags;
  GUID item;
  UINT width, height, planes, bpp;
  // then the mask bits (rows of whole 16-bit words), then the colour bits
};
static_assert(offsetof(WineIconRecord, info) == 0x118);
static_assert(offsetof(WineIconRecord, version) == 0x318);
static_assert(offsetof(WineIconRecord, width) == 0x3b0);

struct TaskbarCall {
  ULONG_PTR command;  // NIM_ADD, NIM_MODIFY…
  WineIconRecord record;
  std::vector<std::uint8_t> colour;  // the icon's colour bits, when it has one
};

class StandInTaskbar {
 public:
  explicit StandInTaskbar(std::vector<TaskbarCall>& record) {
    calls() = &record;
    WNDCLASSW wc{};
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"Shell_TrayWnd";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, L"Shell_TrayWnd", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
  }
  ~StandInTaskbar() {
    DestroyWindow(window_);
    calls() = nullptr;
  }
  StandInTaskbar(const StandInTaskbar&) = delete;
  StandInTaskbar& operator=(const StandInTaskbar&) = delete;
  HWND window() const { return window_; }

 private:
  static std::vector<TaskbarCall>*& calls() {
    static std::vector<TaskbarCall>* record = nullptr;
    return record;
  }
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COPYDATA && calls()) {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      if (data->cbData < sizeof(WineIconRecord)) return FALSE;
      TaskbarCall call{data->dwData, {}, {}};
      std::memcpy(&call.record, data->lpData, sizeof call.record);
      const auto& r = call.record;
      if (r.width && r.height && r.bpp == 32) {
        const std::size_t mask = static_cast<std::size_t>((r.width + 15) / 16 * 2) * r.height;
        const std::size_t colour = static_cast<std::size_t>(r.width) * r.height * 4;
        if (data->cbData >= sizeof(WineIconRecord) + mask + colour) {
          const auto* bits = static_cast<const std::uint8_t*>(data->lpData) + sizeof(WineIconRecord) + mask;
          call.colour.assign(bits, bits + colour);
        }
      }
      calls()->push_back(std::move(call));
      return TRUE;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  HWND window_ = nullptr;
};

}  // namespace pelikent::testing
