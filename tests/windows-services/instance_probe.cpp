// One launch of a program that claims the single instance.
//   instance_probe.exe <identifier> <record file>
// The first instance writes "first" to the record, waits in its message
// loop for a later launch's report, then writes "first\nreported" and ends.
// A later launch writes "second" and ends at once. Exit status 0, or 1 when
// the claim failed (its text in the record).
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "backends/windows/single_instance.hpp"

namespace {

void record(const std::wstring& path, const std::string& text) {
  const std::wstring partial = path + L".partial";
  HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!arguments || count != 3) return 2;
  const int size = WideCharToMultiByte(CP_UTF8, 0, arguments[1], -1, nullptr, 0, nullptr, nullptr);
  std::string identifier(static_cast<std::size_t>(size - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, arguments[1], -1, identifier.data(), size, nullptr, nullptr);
  const std::wstring record_path = arguments[2];

  bool reported = false;
  auto claimed = pelikent::windows::SingleInstance::claim(identifier, [&] {
    reported = true;
    PostQuitMessage(0);
  });
  if (!claimed) {
    record(record_path, claimed.error());
    return 1;
  }
  if (!*claimed) {
    record(record_path, "second");
    return 0;
  }
  record(record_path, "first");
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  record(record_path, reported ? "first\nreported" : "first\nloop ended");
  return 0;
}
