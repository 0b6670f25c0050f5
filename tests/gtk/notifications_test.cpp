// Desktop notifications against a notification server of the test's own on
// the test's session bus: one that holds every call unanswered until the
// test lets it answer, as a hung or overloaded server does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop_services.hpp"
#include "notification_server.hpp"

namespace pelikent::gtk {
namespace {

using Received = testing::NotificationServer::Received;

// Each show_notification returns before the server has answered anything:
// a caller that waited for the answer would come back only with the
// server's answer or with a timeout error. The server gets every call, in
// the order they were made, with its title and body as given.
TEST(Notifications, AreHandedToTheServerWithoutWaitingForItsAnswerAndArriveInOrder) {
  testing::NotificationServer server({.hold_answers = true});
  ASSERT_TRUE(server.owns_name());
  const std::vector<Received> sent = {
      {"İndirme tamamlandı", "belge.pdf İndirilenler klasörüne kaydedildi."},
      {"İndirme tamamlandı", "belge (2).pdf İndirilenler klasörüne kaydedildi."},
      {"İndirme tamamlanamadı", "Dosya kaydedilemedi; yeniden deneyin."},
  };
  for (const Received& notification : sent) {
    const platform::Result<> shown = show_notification(notification.summary, notification.body);
    ASSERT_TRUE(shown.has_value()) << shown.error();
  }
  const std::vector<Received> received = server.wait_for(sent.size());
  ASSERT_EQ(received.size(), sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(received[i].summary, sent[i].summary) << i;
    EXPECT_EQ(received[i].body, sent[i].body) << i;
  }
}

// With nobody owning the name the bus refuses the call; that is no failure
// of the caller's (a notification that cannot be shown is ignored).
TEST(Notifications, WithoutAServerTheCallIsStillNoError) {
  const platform::Result<> shown = show_notification("İndirme tamamlandı", "x İndirilenler klasörüne kaydedildi.");
  EXPECT_TRUE(shown.has_value()) << shown.error();
}

}  // namespace
}  // namespace pelikent::gtk
