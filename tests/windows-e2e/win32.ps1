# Win32 questions the Windows end-to-end harness asks about the program's
# windows, answered as JSON on the standard output:
#   win32.ps1 windows <pid>                 every top-level window of the process
#   win32.ps1 post <hwnd> <msg> <w> <l>     PostMessage (the tray icon's clicks)
#   win32.ps1 close <hwnd>                  WM_CLOSE, as the title bar's button
#   win32.ps1 workarea <hwnd>               the work area of the window's monitor
param([string]$Command, [string[]]$Rest)
$ErrorActionPreference = 'Stop'
Add-Type -TypeDefinition @'
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Text;
public static class PelikentWin32 {
  public delegate bool EnumProc(IntPtr hwnd, IntPtr data);
  [StructLayout(LayoutKind.Sequential)] public struct RECT { public int Left, Top, Right, Bottom; }
  [StructLayout(LayoutKind.Sequential)] public struct MONITORINFO { public int Size; public RECT Monitor; public RECT Work; public uint Flags; }
  [DllImport("user32.dll")] public static extern bool EnumWindows(EnumProc proc, IntPtr data);
  [DllImport("user32.dll")] public static extern uint GetWindowThreadProcessId(IntPtr hwnd, out uint pid);
  [DllImport("user32.dll", CharSet = CharSet.Unicode)] public static extern int GetWindowTextW(IntPtr hwnd, StringBuilder text, int count);
  [DllImport("user32.dll", CharSet = CharSet.Unicode)] public static extern int GetClassNameW(IntPtr hwnd, StringBuilder text, int count);
  [DllImport("user32.dll")] public static extern bool IsWindowVisible(IntPtr hwnd);
  [DllImport("user32.dll")] public static extern bool IsIconic(IntPtr hwnd);
  [DllImport("user32.dll")] public static extern int GetWindowLongW(IntPtr hwnd, int index);
  [DllImport("user32.dll")] public static extern bool GetWindowRect(IntPtr hwnd, out RECT rect);
  [DllImport("user32.dll")] public static extern bool GetClientRect(IntPtr hwnd, out RECT rect);
  [DllImport("user32.dll")] public static extern uint GetDpiForWindow(IntPtr hwnd);
  [DllImport("user32.dll")] public static extern IntPtr GetForegroundWindow();
  [DllImport("user32.dll")] public static extern bool PostMessageW(IntPtr hwnd, uint msg, IntPtr w, IntPtr l);
  [DllImport("user32.dll")] public static extern IntPtr MonitorFromWindow(IntPtr hwnd, uint flags);
  [DllImport("user32.dll")] public static extern bool GetMonitorInfoW(IntPtr monitor, ref MONITORINFO info);
  public static List<IntPtr> Of(uint pid) {
    var found = new List<IntPtr>();
    EnumWindows((h, d) => { uint p; GetWindowThreadProcessId(h, out p); if (p == pid) found.Add(h); return true; }, IntPtr.Zero);
    return found;
  }
  public static string Text(IntPtr h) { var b = new StringBuilder(512); GetWindowTextW(h, b, 512); return b.ToString(); }
  public static string Class(IntPtr h) { var b = new StringBuilder(256); GetClassNameW(h, b, 256); return b.ToString(); }
}
'@
function Rect($r) { @{ x = $r.Left; y = $r.Top; width = $r.Right - $r.Left; height = $r.Bottom - $r.Top } }
switch ($Command) {
  'windows' {
    $foreground = [PelikentWin32]::GetForegroundWindow()
    $list = foreach ($h in [PelikentWin32]::Of([uint32]$Rest[0])) {
      $outer = New-Object PelikentWin32+RECT; [void][PelikentWin32]::GetWindowRect($h, [ref]$outer)
      $client = New-Object PelikentWin32+RECT; [void][PelikentWin32]::GetClientRect($h, [ref]$client)
      @{ hwnd = [int64]$h; title = [PelikentWin32]::Text($h); className = [PelikentWin32]::Class($h)
         visible = [PelikentWin32]::IsWindowVisible($h); minimized = [PelikentWin32]::IsIconic($h)
         style = [PelikentWin32]::GetWindowLongW($h, -16); exStyle = [PelikentWin32]::GetWindowLongW($h, -20)
         outer = Rect $outer; client = Rect $client; dpi = [PelikentWin32]::GetDpiForWindow($h)
         foreground = ($h -eq $foreground) }
    }
    ConvertTo-Json -InputObject @($list) -Depth 4 -Compress
  }
  'post' { [void][PelikentWin32]::PostMessageW([IntPtr][int64]$Rest[0], [uint32]$Rest[1], [IntPtr][int64]$Rest[2], [IntPtr][int64]$Rest[3]); '{}' }
  'close' { [void][PelikentWin32]::PostMessageW([IntPtr][int64]$Rest[0], 0x0010, [IntPtr]::Zero, [IntPtr]::Zero); '{}' }
  'workarea' {
    $info = New-Object PelikentWin32+MONITORINFO; $info.Size = [Runtime.InteropServices.Marshal]::SizeOf($info)
    [void][PelikentWin32]::GetMonitorInfoW([PelikentWin32]::MonitorFromWindow([IntPtr][int64]$Rest[0], 1), [ref]$info)
    ConvertTo-Json -InputObject (Rect $info.Work) -Compress
  }
  default { throw "unknown command $Command" }
}
