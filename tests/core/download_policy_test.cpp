// Which downloads the web view may save: only from where the main window
// may go. A framed site's attachment is refused without a word; a top-level
// one the user started goes to the browser instead, as an outside link does.
#include "core/download_policy.hpp"

#include <gtest/gtest.h>

#include "backends/fake/fake_app.hpp"
#include "example_settings.hpp"

namespace pelikent {
namespace {

using testing::example_settings;

TEST(DownloadPolicy, SavesOnlyFromTheHostsTheWindowMayShow) {
  struct Case {
    const char* url;
    bool saved;
  };
  const Case cases[] = {
      {"https://panel.ornek.com.tr/dosyalar/rapor.pdf", true},
      {"http://panel.ornek.com.tr/dosyalar/rapor.pdf", true},
      {"https://ornek.com.tr/a.pdf", true},
      {"https://a.b.ornek.com.tr/a.pdf", true},
      {"blob:https://panel.ornek.com.tr/0b4e-4c2f", true},
      // The one subdomain the window never shows.
      {"https://depo.ornek.com.tr/a.pdf", false},
      {"blob:https://depo.ornek.com.tr/0b4e-4c2f", false},
      // A framed site of another origin.
      {"http://127.0.0.2:3002/Fatura-2026.pdf.sh", false},
      {"https://reklam.example/Fatura-2026.pdf.sh", false},
      {"blob:https://reklam.example/0b4e-4c2f", false},
      {"https://kotuornek.com.tr/a.pdf", false},
      // No origin of its own to judge by.
      {"data:application/pdf;base64,QQ==", false},
      {"blob:null/0b4e-4c2f", false},
      {"file:///etc/passwd", false},
      {"ftp://panel.ornek.com.tr/a.pdf", false},
      {"about:blank", false},
  };
  for (const Case& c : cases) {
    fake::FakeApp app;
    platform::DownloadRequested download{c.url, "a.pdf"};
    download.top_level = true;
    EXPECT_EQ(judge_web_view_download(app, download, example_settings), c.saved) << c.url;
    EXPECT_EQ(download.refused, !c.saved) << c.url;
    EXPECT_TRUE(app.arguments_of("open_with_default").empty()) << c.url << ": handed out without a gesture";
  }
}

TEST(DownloadPolicy, ARefusedDownloadReachesTheBrowserOnlyWhenTheUserStartedItAtTheTopLevel) {
  struct Case {
    const char* url;
    bool top_level;
    bool user_gesture;
    std::vector<std::string> handed_out;
  };
  const Case cases[] = {
      {"https://reklam.example/a.pdf", true, true, {"https://reklam.example/a.pdf"}},
      {"https://depo.ornek.com.tr/a.pdf", true, true, {"https://depo.ornek.com.tr/a.pdf"}},
      {"https://reklam.example/a.pdf", false, true, {}},
      {"https://reklam.example/a.pdf", true, false, {}},
      {"https://reklam.example/a.pdf", false, false, {}},
      // Nothing a browser could open.
      {"blob:https://reklam.example/0b4e-4c2f", true, true, {}},
      {"data:text/plain,abc", true, true, {}},
      {"file:///etc/passwd", true, true, {}},
  };
  for (const Case& c : cases) {
    fake::FakeApp app;
    platform::DownloadRequested download{c.url, "a.pdf"};
    download.top_level = c.top_level;
    download.user_gesture = c.user_gesture;
    EXPECT_FALSE(judge_web_view_download(app, download, example_settings)) << c.url;
    EXPECT_TRUE(download.refused);
    EXPECT_EQ(app.arguments_of("open_with_default"), c.handed_out)
        << c.url << " top_level=" << c.top_level << " gesture=" << c.user_gesture;
  }
}

}  // namespace
}  // namespace pelikent
