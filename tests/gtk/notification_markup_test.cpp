// Notification bodies and servers that read markup: a file named with "<b>"
// and "&" shows as typed. A server of the test's own on the test's session
// bus says whether it reads markup and notes every body it gets.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <string>
#include <vector>

#include "desktop_services.hpp"
#include "notification_server.hpp"

namespace pelikent::gtk {
namespace {

// Runs this thread's main context until the capabilities are known.
BodyMarkup learn_capabilities() {
  ask_notification_capabilities();
  for (int turn = 0; turn < 2000 && notification_body_markup() == BodyMarkup::unknown; ++turn)
    g_main_context_iteration(nullptr, FALSE), g_usleep(5000);
  return notification_body_markup();
}

std::vector<std::string> bodies(const std::vector<testing::NotificationServer::Received>& received) {
  std::vector<std::string> out;
  for (const auto& notification : received) out.push_back(notification.body);
  return out;
}

const std::string typed = "<b>fatura</b> & dekont.pdf İndirilenler klasörüne kaydedildi.";

TEST(NotificationMarkup, AServerThatReadsMarkupGetsTheBodyEscaped) {
  testing::NotificationServer server({.capabilities = std::vector<std::string>{"body", "body-markup", "actions"}});
  ASSERT_TRUE(server.owns_name());
  EXPECT_EQ(learn_capabilities(), BodyMarkup::read);
  ASSERT_TRUE(show_notification("İndirme tamamlandı", typed));
  EXPECT_EQ(bodies(server.wait_for(1)),
            std::vector<std::string>{"&lt;b&gt;fatura&lt;/b&gt; &amp; dekont.pdf İndirilenler klasörüne kaydedildi."});
}

TEST(NotificationMarkup, AServerThatShowsPlainTextGetsItAsTyped) {
  testing::NotificationServer server({.capabilities = std::vector<std::string>{"body", "actions"}});
  ASSERT_TRUE(server.owns_name());
  EXPECT_EQ(learn_capabilities(), BodyMarkup::plain);
  ASSERT_TRUE(show_notification("İndirme tamamlandı", typed));
  EXPECT_EQ(bodies(server.wait_for(1)), std::vector<std::string>{typed});
}

TEST(NotificationMarkup, EscapingTable) {
  const struct {
    std::string body;
    BodyMarkup markup;
    std::string sent;
  } cases[] = {
      {"a & b <c> d", BodyMarkup::read, "a &amp; b &lt;c&gt; d"},
      {"a & b <c> d", BodyMarkup::unknown, "a &amp; b &lt;c&gt; d"},
      {"a & b <c> d", BodyMarkup::plain, "a & b <c> d"},
      {"&amp; \"'", BodyMarkup::read, "&amp;amp; \"'"},
      {"çğü İ", BodyMarkup::read, "çğü İ"},
  };
  for (const auto& c : cases) EXPECT_EQ(notification_body_text(c.body, c.markup), c.sent) << c.body;
}

}  // namespace
}  // namespace pelikent::gtk
