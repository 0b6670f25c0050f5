// The control channel of the engine double when it stands in a whole
// program (control_channel.cpp): how a test outside the process asks it to
// raise the engine's events and reads back what the glue did.
//
// A request is WM_COPYDATA to the double's control window (a message-only
// window of the class below, on the program's UI thread): dwData a number of
// the test's choosing, wParam the test's own window for the answer, the data
// the fields of the request in UTF-8, each ended by a NUL: the verb, the
// view's index (creation order: splash, main, print windows), an argument
// and a body. The double runs the request from its message loop, as the
// engine raises its events, and answers with WM_COPYDATA to that window:
// the same dwData, the data entries "key\tvalue", each ended by a NUL.
//
// Verbs (answers in brackets):
//   views                      [count]
//   view <i>                   [title, window (HWND in decimal), source,
//                               user_agent, navigation…, held…, script…,
//                               scripts_completed_at_navigate…, print_dialogs,
//                               posted…, frames]
//   finish <i>                 the view's held navigations commit and complete [finished]
//   post <i> - <text>          the top document posts text [posted… : what the page got meanwhile]
//   frame <i> <address>        a frame of that address appears in the top document [frame]
//   frame-post <i> <f> <text>  frame f posts text [posted…]
//   resource <i> <address>     a request of the document [status, headers, body]
//   download <i> <address> <p> a download starts, p the engine's own path for
//                              it; it stays in progress [handled, cancelled, path]
// An unknown verb or view is answered [error].
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelikent::webview2_double::control {

inline constexpr wchar_t window_class[] = L"PelikentEngineDoubleControl";

// Fields, each ended by a NUL.
inline std::string fields(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) {
    text += part;
    text += '\0';
  }
  return text;
}

inline std::vector<std::string> split_fields(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\0', start)) != std::string_view::npos; start = end + 1)
    parts.emplace_back(text.substr(start, end - start));
  return parts;
}

using Entries = std::vector<std::pair<std::string, std::string>>;

inline std::string entries_text(const Entries& entries) {
  std::string text;
  for (const auto& [key, value] : entries) {
    text += key;
    text += '\t';
    text += value;
    text += '\0';
  }
  return text;
}

inline Entries entries_of(std::string_view text) {
  Entries entries;
  for (const std::string& part : split_fields(text)) {
    const std::size_t tab = part.find('\t');
    if (tab == std::string::npos) continue;
    entries.emplace_back(part.substr(0, tab), part.substr(tab + 1));
  }
  return entries;
}

}  // namespace pelikent::webview2_double::control
