// Which downloads the web view may save on its own: only those from where
// the main window may go. A frame of another site inside a panel page can
// start downloads as well (a Content-Disposition attachment, no click
// needed), and the shell's own "saved" notification must never vouch for a
// file that such a site planted in Downloads.
#pragma once

#include "codecs/url.hpp"
#include "core/settings.hpp"
#include "platform/platform.hpp"

namespace pelikent {

// Whether a download from this address may be saved: an http(s) address of
// an allowed host (the storage host is none), or a blob: address whose
// inner origin is one. A data: address carries no origin of its own and is
// refused, as is every other scheme.
bool may_download_from(const Url& url, const Settings& settings = build_settings());

// Judges a download the web view is about to start. True: it goes ahead.
// False: it is marked refused (nothing is written, nothing is told), and a
// top-level one that the user started is handed to the system browser, as
// an outside link is.
bool judge_web_view_download(platform::App& app, platform::DownloadRequested& download,
                             const Settings& settings = build_settings());

}  // namespace pelikent
