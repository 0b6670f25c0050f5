// A running Pelikent over an upgrade or a removal of the MSI: ended the way
// its tray's "Çıkış" ends it before the installer looks at the files in use,
// and started again once the new version is in place. Windows' Restart
// Manager does the same for the programs it can see; these actions also
// work where none runs, and they never fail the install: a Pelikent that
// does not end is left to the installer's own handling of files in use.
#include <windows.h>
#include <exdisp.h>
#include <msi.h>
#include <msiquery.h>
#include <shldisp.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <string>
#include <vector>

namespace {

// The program's tray window: every running Pelikent has exactly one.
constexpr wchar_t tray_class[] = L"Pelikent.Tray";
// How long the programs get to end (their downloads cancelled, the icon removed).
constexpr DWORD end_wait_ms = 15000;

void log_line(MSIHANDLE install, const std::wstring& text) {
  const MSIHANDLE record = MsiCreateRecord(1);
  MsiRecordSetStringW(record, 0, L"[1]");
  MsiRecordSetStringW(record, 1, text.c_str());
  MsiProcessMessage(install, INSTALLMESSAGE_INFO, record);
  MsiCloseHandle(record);
}

std::wstring property(MSIHANDLE install, const wchar_t* name) {
  DWORD size = 0;
  wchar_t empty[1] = L"";
  if (MsiGetPropertyW(install, name, empty, &size) != ERROR_MORE_DATA) return {};
  std::wstring value(size + 1, L'\0');
  size = static_cast<DWORD>(value.size());
  if (MsiGetPropertyW(install, name, value.data(), &size) != ERROR_SUCCESS) return {};
  value.resize(size);
  return value;
}

std::wstring formatted(MSIHANDLE install, const wchar_t* text) {
  const MSIHANDLE record = MsiCreateRecord(0);
  MsiRecordSetStringW(record, 0, text);
  DWORD size = 0;
  wchar_t empty[1] = L"";
  std::wstring value;
  if (MsiFormatRecordW(install, record, empty, &size) == ERROR_MORE_DATA) {
    value.assign(size + 1, L'\0');
    size = static_cast<DWORD>(value.size());
    if (MsiFormatRecordW(install, record, value.data(), &size) == ERROR_SUCCESS)
      value.resize(size);
    else
      value.clear();
  }
  MsiCloseHandle(record);
  return value;
}

std::wstring image_path(HANDLE process) {
  std::wstring path(MAX_PATH * 4, L'\0');
  DWORD size = static_cast<DWORD>(path.size());
  if (!QueryFullProcessImageNameW(process, 0, path.data(), &size)) return {};
  path.resize(size);
  return path;
}

// The folder of `file`, with its trailing backslash, in its long form.
std::wstring folder_of(const std::wstring& file) {
  const auto slash = file.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : file.substr(0, slash + 1);
}

std::wstring long_form(const std::wstring& path) {
  const DWORD size = GetLongPathNameW(path.c_str(), nullptr, 0);
  if (!size) return path;
  std::wstring value(size, L'\0');
  const DWORD written = GetLongPathNameW(path.c_str(), value.data(), size);
  if (!written || written >= size) return path;
  value.resize(written);
  return value;
}

bool same_folder(const std::wstring& a, const std::wstring& b) {
  std::wstring x = long_form(a), y = long_form(b);
  if (!x.empty() && x.back() != L'\\') x += L'\\';
  if (!y.empty() && y.back() != L'\\') y += L'\\';
  return CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(), static_cast<int>(y.size()), TRUE) ==
         CSTR_EQUAL;
}

struct Running {
  DWORD process_id;
  HWND tray;
};

// Every Pelikent whose tray window this session's desktop holds.
std::vector<Running> running_pelikents() {
  std::vector<Running> found;
  HWND window = nullptr;
  while ((window = FindWindowExW(nullptr, window, tray_class, nullptr))) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process) found.push_back({process, window});
  }
  return found;
}

// Starts `program` from the desktop's own shell, so that it runs as the
// signed-in user without the installer's elevation; false where there is
// no such shell (none in this session, or one that does not offer it).
bool start_through_shell(const std::wstring& program, const std::wstring& folder) {
  bool started = false;
  IShellWindows* windows = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                              reinterpret_cast<void**>(&windows))))
    return false;
  VARIANT location{};
  location.vt = VT_I4;
  location.lVal = CSIDL_DESKTOP;
  VARIANT root{};
  VariantInit(&root);
  long hwnd = 0;
  IDispatch* desktop = nullptr;
  if (windows->FindWindowSW(&location, &root, SWC_DESKTOP, &hwnd, SWFO_NEEDDISPATCH, &desktop) == S_OK && desktop) {
    IServiceProvider* services = nullptr;
    IShellBrowser* browser = nullptr;
    IShellView* view = nullptr;
    IDispatch* background = nullptr;
    IShellFolderViewDual* folder_view = nullptr;
    IDispatch* application = nullptr;
    IShellDispatch2* shell = nullptr;
    if (SUCCEEDED(desktop->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&services))) &&
        SUCCEEDED(
            services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, reinterpret_cast<void**>(&browser))) &&
        SUCCEEDED(browser->QueryActiveShellView(&view)) &&
        SUCCEEDED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, reinterpret_cast<void**>(&background))) &&
        SUCCEEDED(background->QueryInterface(IID_IShellFolderViewDual, reinterpret_cast<void**>(&folder_view))) &&
        SUCCEEDED(folder_view->get_Application(&application)) &&
        SUCCEEDED(application->QueryInterface(IID_IShellDispatch2, reinterpret_cast<void**>(&shell)))) {
      BSTR file = SysAllocString(program.c_str());
      VARIANT arguments{}, directory{}, operation{}, show{};
      VariantInit(&arguments);
      VariantInit(&operation);
      directory.vt = VT_BSTR;
      directory.bstrVal = SysAllocString(folder.c_str());
      show.vt = VT_I4;
      show.lVal = SW_SHOWNORMAL;
      started = SUCCEEDED(shell->ShellExecute(file, arguments, directory, operation, show));
      VariantClear(&directory);
      SysFreeString(file);
    }
    for (IUnknown* object :
         {static_cast<IUnknown*>(shell), static_cast<IUnknown*>(application), static_cast<IUnknown*>(folder_view),
          static_cast<IUnknown*>(background), static_cast<IUnknown*>(view), static_cast<IUnknown*>(browser),
          static_cast<IUnknown*>(services)})
      if (object) object->Release();
    desktop->Release();
  }
  windows->Release();
  return started;
}

// Started by this process, not waited for, and out of the installer's job
// where it may leave it (its end would otherwise end the program too).
bool start_directly(const std::wstring& program, const std::wstring& folder) {
  std::wstring command = L"\"" + program + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  for (const DWORD flags : {static_cast<DWORD>(CREATE_BREAKAWAY_FROM_JOB), static_cast<DWORD>(0)}) {
    if (CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, flags, nullptr,
                       folder.empty() ? nullptr : folder.c_str(), &startup, &info)) {
      CloseHandle(info.hThread);
      CloseHandle(info.hProcess);
      return true;
    }
  }
  return false;
}

}  // namespace

// Before InstallValidate, when an older Pelikent is replaced or Pelikent is
// removed: every Pelikent of this session that runs from the package's
// folder is asked to end (WM_CLOSE to its tray window) and given a bounded
// time. PELIKENT_ENDED_PROGRAM then holds the path of one that ended.
extern "C" __declspec(dllexport) UINT __stdcall PelikentEndRunning(MSIHANDLE install) {
  const std::wstring folder = property(install, L"INSTALLDIR");
  std::vector<HANDLE> processes;
  std::vector<std::wstring> paths;
  for (const Running& running : running_pelikents()) {
    const HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, running.process_id);
    if (!process) continue;
    const std::wstring path = image_path(process);
    // A Pelikent of another install (a per-user one) holds none of these files.
    if (path.empty() || folder.empty() || !same_folder(folder_of(path), folder)) {
      log_line(install, L"PelikentEndRunning: left running, not of this package: " + path);
      CloseHandle(process);
      continue;
    }
    if (!PostMessageW(running.tray, WM_CLOSE, 0, 0)) {
      CloseHandle(process);
      continue;
    }
    log_line(install, L"PelikentEndRunning: asked to end: " + path);
    processes.push_back(process);
    paths.push_back(path);
  }
  const ULONGLONG until = GetTickCount64() + end_wait_ms;
  std::wstring ended;
  for (std::size_t i = 0; i < processes.size(); ++i) {
    const ULONGLONG now = GetTickCount64();
    const DWORD left = now < until ? static_cast<DWORD>(until - now) : 0;
    if (WaitForSingleObject(processes[i], left) == WAIT_OBJECT_0) {
      log_line(install, L"PelikentEndRunning: ended: " + paths[i]);
      if (ended.empty()) ended = paths[i];
    } else {
      log_line(install, L"PelikentEndRunning: still running, left to the files-in-use handling: " + paths[i]);
    }
    CloseHandle(processes[i]);
  }
  if (!ended.empty()) MsiSetPropertyW(install, L"PELIKENT_ENDED_PROGRAM", ended.c_str());
  return ERROR_SUCCESS;
}

// After InstallFinalize, when PelikentEndRunning ended one and the install
// went through: the installed pelikent.exe started again, not waited for.
extern "C" __declspec(dllexport) UINT __stdcall PelikentStartAgain(MSIHANDLE install) {
  const std::wstring program = formatted(install, L"[#Program]");
  if (program.empty() || GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES) {
    log_line(install, L"PelikentStartAgain: no installed program to start: " + program);
    return ERROR_SUCCESS;
  }
  const std::wstring folder = folder_of(program);
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const bool through_shell = start_through_shell(program, folder);
  if (SUCCEEDED(com)) CoUninitialize();
  if (through_shell)
    log_line(install, L"PelikentStartAgain: started through the desktop's shell: " + program);
  else if (start_directly(program, folder))
    log_line(install, L"PelikentStartAgain: started: " + program);
  else
    log_line(install,
             L"PelikentStartAgain: could not start " + program + L": error " + std::to_wstring(GetLastError()));
  return ERROR_SUCCESS;
}
