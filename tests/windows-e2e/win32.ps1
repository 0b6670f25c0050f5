# Win32 questions the Windows end-to-end harness asks about the program's
# windows, answered as JSON on the standard output:
#   win32.ps1 windows <pid>                 every top-level window of the process
#   win32.ps1 post <hwnd> <msg> <w> <l>     PostMessage (the tray icon's clicks)
#   win32.ps1 close <hwnd>                  WM_CLOSE, as the title bar's button
#   win32.ps1 workarea <hwnd>               the work area of the window's monitor
#   win32.ps1 click-caption <hwnd>          a left click on the window's title bar (real input)
#   win32.ps1 activate <hwnd>               the window brought to the foreground (Alt pressed first,
#                                           which lets a program do that)
#   win32.ps1 alt-tab                       Alt+Tab on the keyboard (real input)
#   win32.ps1 type <text>                   the text typed on the keyboard (real input)
#   win32.ps1 tray-click <hwnd> <msg> <l>   the tray icon clicked: Alt pressed first, which lets the
#                                           program take the foreground as Explorer lets it, then the message
#   win32.ps1 owned <hwnd>                  every visible top-level window of any process whose owner
#                                           chain reaches the window (dialogs opened over it)
#   win32.ps1 processes                     every process: pid, parent, name, command line
#   win32.ps1 window <title>                a window of its own, shown until it is closed
#                                           (WM_CLOSE); prints its hwnd first
#   win32.ps1 click-client <hwnd> <x> <y>   a left click at a point of the window's client area,
#                                           in physical pixels (real input)
#   win32.ps1 dialog <hwnd>                 a dialog's title and, through UI Automation (a task
#                                           dialog draws its texts itself), its texts and buttons
#   win32.ps1 invoke <hwnd> <name>          the dialog's button of that name pressed (UI Automation)
#   win32.ps1 elevated                      whether this runs as an administrator
#   win32.ps1 msi-products <upgrade code>   the installed Windows Installer products of the upgrade
#                                           code: product code, version
#   win32.ps1 file-id <path>                the file's volume and index: another file once replaced
# The output is UTF-8 (the titles and texts are Turkish).
# Every argument after the command is in $Rest (a plain [string[]] would take one only).
param([string]$Command, [Parameter(ValueFromRemainingArguments = $true)][string[]]$Rest)
$ErrorActionPreference = 'Stop'
[Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false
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
  [StructLayout(LayoutKind.Sequential)] public struct MOUSEINPUT { public int X; public int Y; public uint Data; public uint Flags; public uint Time; public IntPtr Extra; }
  [StructLayout(LayoutKind.Sequential)] public struct KEYBDINPUT { public ushort Vk; public ushort Scan; public uint Flags; public uint Time; public IntPtr Extra; }
  [StructLayout(LayoutKind.Explicit)] public struct InputUnion { [FieldOffset(0)] public MOUSEINPUT Mouse; [FieldOffset(0)] public KEYBDINPUT Key; }
  [StructLayout(LayoutKind.Sequential)] public struct INPUT { public uint Type; public InputUnion U; }
  [DllImport("user32.dll", SetLastError = true)] public static extern uint SendInput(uint count, INPUT[] inputs, int size);
  [DllImport("user32.dll")] public static extern bool SetCursorPos(int x, int y);
  [DllImport("user32.dll")] public static extern bool SetProcessDPIAware();
  [DllImport("user32.dll")] public static extern IntPtr GetWindow(IntPtr hwnd, uint command);
  [DllImport("user32.dll")] public static extern int GetSystemMetrics(int index);
  [DllImport("user32.dll")] public static extern bool AllowSetForegroundWindow(uint pid);
  [StructLayout(LayoutKind.Sequential)] public struct POINT { public int X, Y; }
  [DllImport("user32.dll")] public static extern bool ClientToScreen(IntPtr hwnd, ref POINT point);
  [DllImport("msi.dll", CharSet = CharSet.Unicode)] public static extern uint MsiEnumRelatedProductsW(string upgradeCode, uint reserved, uint index, StringBuilder product);
  [DllImport("msi.dll", CharSet = CharSet.Unicode)] public static extern uint MsiGetProductInfoW(string product, string property, StringBuilder value, ref uint size);
  [StructLayout(LayoutKind.Sequential)] public struct FILEINFO {
    public uint Attributes, CreatedLow, CreatedHigh, AccessedLow, AccessedHigh, WrittenLow, WrittenHigh;
    public uint VolumeSerial, SizeHigh, SizeLow, Links, IndexHigh, IndexLow;
  }
  [DllImport("kernel32.dll")] public static extern bool GetFileInformationByHandle(Microsoft.Win32.SafeHandles.SafeFileHandle file, out FILEINFO info);
  const uint KEYUP = 0x0002, UNICODE = 0x0004, LEFTDOWN = 0x0002, LEFTUP = 0x0004;
  static INPUT Key(ushort vk, ushort scan, uint flags) {
    var input = new INPUT { Type = 1 };
    input.U.Key = new KEYBDINPUT { Vk = vk, Scan = scan, Flags = flags };
    return input;
  }
  static INPUT Button(uint flags) {
    var input = new INPUT { Type = 0 };
    input.U.Mouse = new MOUSEINPUT { Flags = flags };
    return input;
  }
  static void Send(params INPUT[] inputs) {
    if (SendInput((uint)inputs.Length, inputs, Marshal.SizeOf(typeof(INPUT))) != inputs.Length)
      throw new Exception("SendInput failed: " + Marshal.GetLastWin32Error());
  }
  public static void ClickCaption(IntPtr hwnd) {
    RECT outer; GetWindowRect(hwnd, out outer);
    // The title bar's height, well left of its buttons on the right (and of a
    // small window near the screen's top left corner).
    int y = outer.Top + GetSystemMetrics(33 /* SM_CYSIZEFRAME */) + GetSystemMetrics(4 /* SM_CYCAPTION */) / 2;
    SetCursorPos(outer.Right - Math.Max(300, (outer.Right - outer.Left) / 4), y);
    Send(Button(LEFTDOWN), Button(LEFTUP));
  }
  public static void ClickClient(IntPtr hwnd, int x, int y) {
    var point = new POINT { X = x, Y = y };
    ClientToScreen(hwnd, ref point);
    SetCursorPos(point.X, point.Y);
    Send(Button(LEFTDOWN), Button(LEFTUP));
  }
  public static List<string[]> Products(string upgradeCode) {
    var found = new List<string[]>();
    var product = new StringBuilder(39);
    for (uint i = 0; MsiEnumRelatedProductsW(upgradeCode, 0, i, product) == 0; i++) {
      var version = new StringBuilder(64); uint size = 64;
      MsiGetProductInfoW(product.ToString(), "VersionString", version, ref size);
      found.Add(new[] { product.ToString(), version.ToString() });
    }
    return found;
  }
  public static void AltTab() { Send(Key(0x12, 0, 0), Key(0x09, 0, 0), Key(0x09, 0, KEYUP), Key(0x12, 0, KEYUP)); }
  public static void Type(string text) {
    foreach (char c in text) Send(Key(0, c, UNICODE), Key(0, c, UNICODE | KEYUP));
  }
  public static void PressAlt() { Send(Key(0x12, 0, 0), Key(0x12, 0, KEYUP)); }
  [DllImport("user32.dll")] public static extern bool SetForegroundWindow(IntPtr hwnd);
  public static List<IntPtr> OwnedBy(IntPtr owner) {
    var found = new List<IntPtr>();
    EnumWindows((h, d) => {
      if (!IsWindowVisible(h)) return true;
      for (IntPtr o = GetWindow(h, 4 /* GW_OWNER */); o != IntPtr.Zero; o = GetWindow(o, 4))
        if (o == owner) { found.Add(h); break; }
      return true;
    }, IntPtr.Zero);
    return found;
  }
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
  'click-caption' { [void][PelikentWin32]::SetProcessDPIAware(); [PelikentWin32]::ClickCaption([IntPtr][int64]$Rest[0]); '{}' }
  'activate' { [PelikentWin32]::PressAlt(); [void][PelikentWin32]::SetForegroundWindow([IntPtr][int64]$Rest[0]); '{}' }
  'alt-tab' { [PelikentWin32]::AltTab(); '{}' }
  'type' { [PelikentWin32]::Type($Rest[0]); '{}' }
  'tray-click' {
    [PelikentWin32]::PressAlt()
    [uint32]$program = 0; [void][PelikentWin32]::GetWindowThreadProcessId([IntPtr][int64]$Rest[0], [ref]$program)
    [void][PelikentWin32]::AllowSetForegroundWindow($program)
    [void][PelikentWin32]::PostMessageW([IntPtr][int64]$Rest[0], [uint32]$Rest[1], [IntPtr]::Zero, [IntPtr][int64]$Rest[2]); '{}'
  }
  'owned' {
    $list = foreach ($h in [PelikentWin32]::OwnedBy([IntPtr][int64]$Rest[0])) {
      [uint32]$owner = 0; [void][PelikentWin32]::GetWindowThreadProcessId($h, [ref]$owner)
      @{ hwnd = [int64]$h; title = [PelikentWin32]::Text($h); className = [PelikentWin32]::Class($h); pid = $owner }
    }
    ConvertTo-Json -InputObject @($list) -Depth 3 -Compress
  }
  'processes' {
    $list = foreach ($p in Get-CimInstance Win32_Process) {
      @{ pid = [int64]$p.ProcessId; parent = [int64]$p.ParentProcessId; name = [string]$p.Name; commandLine = [string]$p.CommandLine }
    }
    ConvertTo-Json -InputObject @($list) -Depth 3 -Compress
  }
  'window' {
    Add-Type -AssemblyName System.Windows.Forms
    $form = New-Object System.Windows.Forms.Form
    $form.Text = $Rest[0]; $form.Width = 480; $form.Height = 320; $form.StartPosition = 'Manual'
    $form.Left = 40; $form.Top = 40
    [Console]::Out.WriteLine((ConvertTo-Json -InputObject @{ hwnd = [int64]$form.Handle } -Compress)); [Console]::Out.Flush()
    # Shown, with its own message loop, until it is closed (WM_CLOSE).
    [System.Windows.Forms.Application]::Run($form)
  }
  'click-client' {
    [void][PelikentWin32]::SetProcessDPIAware()
    [PelikentWin32]::ClickClient([IntPtr][int64]$Rest[0], [int]$Rest[1], [int]$Rest[2]); '{}'
  }
  { $_ -in 'dialog', 'invoke' } {
    Add-Type -AssemblyName UIAutomationClient, UIAutomationTypes
    $dialog = [System.Windows.Automation.AutomationElement]::FromHandle([IntPtr][int64]$Rest[0])
    $all = $dialog.FindAll([System.Windows.Automation.TreeScope]::Descendants,
      [System.Windows.Automation.Condition]::TrueCondition)
    $texts = @(); $buttons = @()
    foreach ($element in $all) {
      $type = $element.Current.ControlType; $name = $element.Current.Name
      if (-not $name) { continue }
      if ($type -eq [System.Windows.Automation.ControlType]::Text) { $texts += $name }
      if ($type -eq [System.Windows.Automation.ControlType]::Button) {
        $buttons += $name
        if ($Command -eq 'invoke' -and $name -eq $Rest[1]) {
          $element.GetCurrentPattern([System.Windows.Automation.InvokePattern]::Pattern).Invoke(); '{"pressed":true}'; return
        }
      }
    }
    if ($Command -eq 'invoke') { '{"pressed":false}'; return }
    ConvertTo-Json -InputObject @{ title = [PelikentWin32]::Text([IntPtr][int64]$Rest[0]); texts = @($texts); buttons = @($buttons) } -Compress
  }
  'elevated' {
    $principal = New-Object Security.Principal.WindowsPrincipal ([Security.Principal.WindowsIdentity]::GetCurrent())
    ConvertTo-Json -InputObject @{ elevated = $principal.IsInRole([Security.Principal.WindowsBuiltInRole]::Administrator) } -Compress
  }
  'msi-products' {
    $list = foreach ($p in [PelikentWin32]::Products($Rest[0])) { @{ product = $p[0]; version = $p[1] } }
    ConvertTo-Json -InputObject @($list) -Compress
  }
  'file-id' {
    $file = [System.IO.File]::Open($Rest[0], 'Open', 'Read', 'ReadWrite, Delete')
    try {
      $info = New-Object PelikentWin32+FILEINFO
      [void][PelikentWin32]::GetFileInformationByHandle($file.SafeFileHandle, [ref]$info)
      ConvertTo-Json -InputObject @{ volume = [int64]$info.VolumeSerial; index = ([string]$info.IndexHigh + ':' + [string]$info.IndexLow) } -Compress
    } finally { $file.Close() }
  }
  default { throw "unknown command $Command" }
}
