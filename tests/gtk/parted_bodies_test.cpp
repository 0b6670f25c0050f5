// Records in parts, put together or handed to a command's consumer: order,
// the caller's identity, starting over, abandoned calls (on time, by the
// wake-ups the backend is asked for), failed reads, and what a view's
// waiting calls may hold.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "backends/shared/parted_bodies.hpp"

namespace pelikent::shared {
namespace {

using namespace std::chrono_literals;

int view_a = 0, view_b = 0;

PartedBodies::Part part(std::size_t index, bool last = false, const void* view = &view_a,
                        std::string origin = "https://panel.example", std::string call = "d1-1",
                        std::string command = "save_download") {
  return PartedBodies::Part{.view = view,
                            .origin = std::move(origin),
                            .call = std::move(call),
                            .command = std::move(command),
                            .index = index,
                            .last = last,
                            .whole_size_bound = 64};
}

PartedBodies::AppendBody text(std::string piece) {
  return [piece = std::move(piece)](std::string& record) -> platform::Result<> {
    record += piece;
    return {};
  };
}

// "done:<record>", "more", or "failed:<text>".
std::string outcome(const platform::Result<std::optional<std::string>>& result) {
  if (!result) return "failed:" + result.error();
  return *result ? "done:" + **result : "more";
}

TEST(PartedBodies, PartsInOrderMakeTheRecordOnceTheLastHasCome) {
  PartedBodies bodies;
  EXPECT_EQ(outcome(bodies.add(part(0), text("{\"a\":"))), "more");
  EXPECT_EQ(outcome(bodies.add(part(1), text("\"xy"))), "more");
  EXPECT_EQ(bodies.pending(), 1u);
  EXPECT_EQ(outcome(bodies.add(part(2, true), text("z\"}"))), "done:{\"a\":\"xyz\"}");
  EXPECT_EQ(bodies.pending(), 0u);
}

TEST(PartedBodies, OneCallPerViewOriginAndId) {
  PartedBodies bodies;
  // Same id from another origin (a frame), another view, or another id: calls of their own.
  EXPECT_EQ(outcome(bodies.add(part(0), text("A"))), "more");
  EXPECT_EQ(outcome(bodies.add(part(0, false, &view_a, "https://other.example"), text("F"))), "more");
  EXPECT_EQ(outcome(bodies.add(part(0, false, &view_b), text("B"))), "more");
  EXPECT_EQ(outcome(bodies.add(part(0, false, &view_a, "https://panel.example", "d1-2"), text("C"))), "more");
  EXPECT_EQ(bodies.pending(), 4u);
  EXPECT_EQ(outcome(bodies.add(part(1, true, &view_b), text("b"))), "done:Bb");
  EXPECT_EQ(outcome(bodies.add(part(1, true, &view_a, "https://other.example"), text("f"))), "done:Ff");
  EXPECT_EQ(outcome(bodies.add(part(1, true), text("a"))), "done:Aa");
  EXPECT_EQ(outcome(bodies.add(part(1, true, &view_a, "https://panel.example", "d1-2"), text("c"))), "done:Cc");
}

TEST(PartedBodies, PartsThatDoNotFollowFailAndDropTheCall) {
  const std::string out_of_order = "failed:part 1 of call d1-1 out of order";
  const struct {
    const char* name;
    std::vector<PartedBodies::Part> after_the_first;  // all taken but the last, which fails
    std::string failure;
  } cases[] = {
      {"skipped", {part(2, true)}, "failed:part 2 of call d1-1 out of order"},
      {"repeated", {part(1), part(1)}, out_of_order},
      {"other command", {part(1, true, &view_a, "https://panel.example", "d1-1", "open_document")}, out_of_order},
  };
  for (const auto& c : cases) {
    PartedBodies bodies;
    ASSERT_EQ(outcome(bodies.add(part(0), text("x"))), "more");
    for (std::size_t i = 0; i + 1 < c.after_the_first.size(); ++i)
      ASSERT_EQ(outcome(bodies.add(c.after_the_first[i], text("y"))), "more") << c.name;
    EXPECT_EQ(outcome(bodies.add(c.after_the_first.back(), text("y"))), c.failure) << c.name;
    EXPECT_EQ(bodies.pending(), 0u) << c.name;
    // The call is gone: its next part is no one's.
    EXPECT_EQ(outcome(bodies.add(part(2, true), text("z"))), "failed:no call d1-1 waits for a part 2") << c.name;
  }
}

TEST(PartedBodies, FirstPartAgainStartsOver) {
  PartedBodies bodies;
  EXPECT_EQ(outcome(bodies.add(part(0), text("old"))), "more");
  EXPECT_EQ(outcome(bodies.add(part(0), text("new"))), "more");
  EXPECT_EQ(outcome(bodies.add(part(1, true), text("!"))), "done:new!");
}

TEST(PartedBodies, OnePartThatIsTheLastIsTheWholeRecord) {
  PartedBodies bodies;
  EXPECT_EQ(outcome(bodies.add(part(0, true), text("{}"))), "done:{}");
  EXPECT_EQ(bodies.pending(), 0u);
}

TEST(PartedBodies, CallsLeftWithoutTheirNextPartAreDropped) {
  PartedBodies bodies;
  const auto start = PartedBodies::Clock::time_point{} + 1h;
  EXPECT_EQ(outcome(bodies.add(part(0), text("a"), start)), "more");
  EXPECT_EQ(outcome(bodies.add(part(0, false, &view_b), text("b"), start + 50s)), "more");
  // Each part resets its call's clock: 59 s after the last one is still in time.
  EXPECT_EQ(outcome(bodies.add(part(1), text("a"), start + 59s)), "more");
  EXPECT_EQ(outcome(bodies.add(part(2), text("a"), start + 118s)), "more");
  // view_b's call last heard of at 50 s: gone by 110 s.
  EXPECT_EQ(bodies.pending(), 1u);
  EXPECT_EQ(outcome(bodies.add(part(1, true, &view_b), text("b"), start + 118s)),
            "failed:no call d1-1 waits for a part 1");
  EXPECT_EQ(outcome(bodies.add(part(3, true), text("a"), start + 178s - 1ms)), "done:aaaa");
}

TEST(PartedBodies, FailedReadDropsTheCall) {
  PartedBodies bodies;
  EXPECT_EQ(outcome(bodies.add(part(0), text("a"))), "more");
  const auto broken = [](std::string&) -> platform::Result<> { return platform::failure("read failed"); };
  EXPECT_EQ(outcome(bodies.add(part(1), broken)), "failed:read failed");
  EXPECT_EQ(bodies.pending(), 0u);
}

TEST(PartedBodies, FirstPartReservesRoomForTheWhole) {
  PartedBodies bodies;
  auto first = part(0);
  first.whole_size_bound = 1 << 20;
  std::size_t room = 0;
  EXPECT_EQ(outcome(bodies.add(first,
                               [&room](std::string& record) -> platform::Result<> {
                                 room = record.capacity();
                                 return {};
                               })),
            "more");
  EXPECT_GE(room, std::size_t{1} << 20);
}

// What the page claims is judged before anything is reserved or read.
TEST(PartedBodiesLimits, ARecordThatClaimsOrGrowsPastItsLimitIsDropped) {
  PartedBodies bodies;
  auto claims_too_much = part(0);
  claims_too_much.largest_record = 100;
  claims_too_much.whole_size_least = 101;
  claims_too_much.whole_size_bound = std::size_t{4} << 30;
  bool read = false;
  const auto reads = [&read](std::string&) -> platform::Result<> {
    read = true;
    return {};
  };
  EXPECT_EQ(outcome(bodies.add(claims_too_much, reads)), "failed:" + std::string(body_over_limit));
  EXPECT_FALSE(read);
  EXPECT_EQ(bodies.pending(), 0u);

  auto first = part(0), second = part(1);
  first.largest_record = second.largest_record = 10;
  EXPECT_EQ(outcome(bodies.add(first, text("123456"))), "more");
  EXPECT_EQ(outcome(bodies.add(second, text("78901"))), "failed:" + std::string(body_over_limit));
  EXPECT_EQ(bodies.pending(), 0u);
}

TEST(PartedBodiesLimits, TheReservationNeverPassesTheLimit) {
  PartedBodies bodies;
  auto first = part(0);
  first.largest_record = 1 << 20;
  first.whole_size_least = 1000;
  first.whole_size_bound = std::size_t{4} << 30;  // a page's claim of 4 GiB
  std::size_t room = 0;
  EXPECT_EQ(outcome(bodies.add(first,
                               [&room](std::string& record) -> platform::Result<> {
                                 room = record.capacity();
                                 return {};
                               })),
            "more");
  EXPECT_GE(room, std::size_t{1} << 20);
  EXPECT_LT(room, std::size_t{2} << 20);
}

TEST(PartedBodiesLimits, OnlyAFewCallsOfOneViewWaitAtOnce) {
  PartedBodies bodies;
  for (std::size_t n = 0; n < PartedBodies::most_waiting_per_view; ++n)
    ASSERT_EQ(
        outcome(bodies.add(part(0, false, &view_a, "https://panel.example", "d-" + std::to_string(n)), text("x"))),
        "more");
  EXPECT_EQ(outcome(bodies.add(part(0, false, &view_a, "https://panel.example", "d-extra"), text("x"))),
            "failed:too many calls in parts wait in this window");
  // Another view has its own room, and a call that ends makes room again.
  EXPECT_EQ(outcome(bodies.add(part(0, false, &view_b), text("b"))), "more");
  EXPECT_EQ(outcome(bodies.add(part(1, true, &view_a, "https://panel.example", "d-0"), text("y"))), "done:xy");
  EXPECT_EQ(outcome(bodies.add(part(0, false, &view_a, "https://panel.example", "d-extra"), text("x"))), "more");
}

int frame_1 = 0, frame_2 = 0;

PartedBodies::Part from(const void* sender, std::size_t index, bool last = false) {
  PartedBodies::Part made = part(index, last);
  made.sender = sender;
  return made;
}

TEST(PartedBodies, PartsOfOneCallComeFromOneSender) {
  PartedBodies bodies;
  EXPECT_EQ(outcome(bodies.add(from(&frame_1, 0), text("{"))), "more");
  // Same view, origin and id from another frame of the view: not that call.
  EXPECT_EQ(outcome(bodies.add(from(&frame_2, 1, true), text("forged}"))), "failed:no call d1-1 waits for a part 1");
  EXPECT_EQ(outcome(bodies.add(from(&frame_1, 1, true), text("}"))), "done:{}");
}

TEST(PartedBodies, CallsOfADocumentThatIsGoneAreDroppedWithWhatTheyHold) {
  PartedBodies bodies;
  ASSERT_EQ(outcome(bodies.add(from(&frame_1, 0), text("1"))), "more");
  ASSERT_EQ(outcome(bodies.add(from(&frame_2, 0), text("2"))), "more");
  auto other_view = from(&frame_1, 0);
  other_view.view = &view_b;
  ASSERT_EQ(outcome(bodies.add(other_view, text("b"))), "more");
  const std::size_t held = bodies.bytes_waiting(&view_a);
  EXPECT_GE(held, 2u);  // what both hold
  EXPECT_EQ(bodies.drop_sender(&view_a, &frame_1), 1u);
  EXPECT_LT(bodies.bytes_waiting(&view_a), held);
  EXPECT_EQ(outcome(bodies.add(from(&frame_1, 1, true), text("x"))), "failed:no call d1-1 waits for a part 1");
  EXPECT_EQ(bodies.drop_view(&view_a), 1u);
  EXPECT_EQ(bodies.bytes_waiting(&view_a), 0u);
  EXPECT_EQ(bodies.pending(), 1u);  // the other view's call stays
  EXPECT_GT(bodies.bytes_waiting(&view_b), 0u);
}

PartedBodies::Part of_document(const void* sender, std::uint64_t document, std::size_t index, bool last = false,
                               std::string call = "d1-1") {
  PartedBodies::Part made = part(index, last, &view_a, "https://panel.example", std::move(call));
  made.sender = sender;
  made.document = document;
  return made;
}

TEST(PartedBodies, ADocumentThatWentTakesItsCallsAndItsConsumersWorkAlongAtOnce) {
  PartedBodies bodies;
  std::vector<std::string> log;
  const PartedBodies::OpenConsumer open = [&]() -> std::unique_ptr<platform::RecordConsumer> {
    struct Staging final : platform::RecordConsumer {
      explicit Staging(std::vector<std::string>& log) : log_(log) {}
      ~Staging() override { log_.push_back("staged file removed"); }
      void consume(std::string& text) override { text.clear(); }
      std::size_t bytes_held() const override { return 0; }
      platform::Reply finish(std::string&) override { return {true, "null"}; }
      std::vector<std::string>& log_;
    };
    return std::make_unique<Staging>(log);
  };
  const auto take = [&](const PartedBodies::Part& part) {
    auto result = bodies.take(part, text("x"), open);
    if (!result) return "failed:" + result.error();
    return std::string(std::holds_alternative<PartedBodies::Waiting>(*result) ? "more" : "done");
  };
  // The frame's first document, its next one, and another frame's.
  ASSERT_EQ(take(of_document(&frame_1, 1, 0, false, "old")), "more");
  ASSERT_EQ(take(of_document(&frame_1, 2, 0, false, "new")), "more");
  ASSERT_EQ(take(of_document(&frame_2, 1, 0, false, "other")), "more");
  // The parts of one call come from one document, even under the same id.
  EXPECT_EQ(take(of_document(&frame_1, 2, 1, true, "old")), "failed:no call old waits for a part 1");
  // The frame's first document went: its call goes, with its staged file.
  EXPECT_EQ(bodies.drop_document(&view_a, &frame_1, 1), 1u);
  EXPECT_EQ(log, std::vector<std::string>{"staged file removed"});
  EXPECT_EQ(take(of_document(&frame_1, 1, 1, true, "old")), "failed:no call old waits for a part 1");
  // A later document's call stays, and so does the other frame's, until
  // their own documents go; the word that a later one went takes the
  // earlier ones too.
  EXPECT_EQ(bodies.pending(), 2u);
  ASSERT_EQ(take(of_document(&frame_1, 3, 0, false, "newest")), "more");
  EXPECT_EQ(bodies.drop_document(&view_a, &frame_1, 2), 1u);
  EXPECT_EQ(take(of_document(&frame_1, 3, 1, true, "newest")), "done");
  EXPECT_EQ(bodies.drop_document(&view_a, &frame_2, 1), 1u);
  EXPECT_EQ(bodies.pending(), 0u);
  EXPECT_EQ(log.size(), 4u);
}

TEST(PartedBodies, TheClockDropsLateCallsWithoutAnotherPart) {
  PartedBodies bodies({}, 10s);
  const auto start = PartedBodies::Clock::time_point{} + 1h;
  EXPECT_EQ(bodies.next_abandonment(), std::nullopt);
  ASSERT_EQ(outcome(bodies.add(part(0), text("a"), start)), "more");
  ASSERT_EQ(outcome(bodies.add(part(0, false, &view_b), text("b"), start + 4s)), "more");
  EXPECT_EQ(bodies.next_abandonment(), start + 10s);
  // A part moves its call's time on.
  ASSERT_EQ(outcome(bodies.add(part(1), text("a"), start + 6s)), "more");
  EXPECT_EQ(bodies.next_abandonment(), start + 14s);
  EXPECT_EQ(bodies.drop_abandoned(start + 14s - 1ms), 0u);
  EXPECT_EQ(bodies.drop_abandoned(start + 14s), 1u);
  EXPECT_EQ(bodies.bytes_waiting(&view_b), 0u);
  EXPECT_EQ(bodies.next_abandonment(), start + 16s);
  EXPECT_EQ(bodies.drop_abandoned(start + 16s), 1u);
  EXPECT_EQ(bodies.pending(), 0u);
  EXPECT_EQ(bodies.next_abandonment(), std::nullopt);
}

// A consumer that notes what it is handed and keeps the last `keep` bytes
// of each part unused, as a reader waiting for more does.
struct Noting final : platform::RecordConsumer {
  Noting(std::vector<std::string>& log, std::size_t keep = 1, std::size_t holds = 0)
      : log_(log), keep_(keep), holds_(holds) {}
  ~Noting() override { log_.push_back("dropped"); }
  void consume(std::string& text) override {
    const std::size_t used = text.size() > keep_ ? text.size() - keep_ : 0;
    log_.push_back("consume " + text.substr(0, used));
    text.erase(0, used);
  }
  std::size_t bytes_held() const override { return holds_; }
  platform::Reply finish(std::string& text) override {
    log_.push_back("finish " + text);
    return {true, "\"done\""};
  }
  std::vector<std::string>& log_;
  std::size_t keep_;
  std::size_t holds_;
};

std::string taken(const platform::Result<PartedBodies::Outcome>& outcome) {
  if (!outcome) return "failed:" + outcome.error();
  if (std::holds_alternative<PartedBodies::Waiting>(*outcome)) return "more";
  if (const auto* record = std::get_if<std::string>(&*outcome)) return "record:" + *record;
  return "reply:" + std::get<platform::Reply>(*outcome).json;
}

TEST(PartedBodiesConsumers, EachPartGoesToTheConsumerAfterWhatItLeftAndTheLastToFinish) {
  PartedBodies bodies;
  std::vector<std::string> log;
  const auto open = [&]() -> std::unique_ptr<platform::RecordConsumer> { return std::make_unique<Noting>(log); };
  EXPECT_EQ(taken(bodies.take(part(0), text("abc"), open)), "more");
  EXPECT_EQ(taken(bodies.take(part(1), text("def"), open)), "more");
  EXPECT_EQ(taken(bodies.take(part(2, true), text("gh"), open)), "reply:\"done\"");
  EXPECT_EQ(log, (std::vector<std::string>{"consume ab", "consume cde", "finish fgh", "dropped"}));
  EXPECT_EQ(bodies.pending(), 0u);
}

TEST(PartedBodiesConsumers, WithoutAConsumerTheRecordIsGathered) {
  PartedBodies bodies;
  const auto none = []() -> std::unique_ptr<platform::RecordConsumer> { return nullptr; };
  EXPECT_EQ(taken(bodies.take(part(0), text("{\"a\":"), none)), "more");
  EXPECT_EQ(taken(bodies.take(part(1, true), text("1}"), none)), "record:{\"a\":1}");
}

TEST(PartedBodiesConsumers, ACallDroppedOnTheWayDropsItsConsumerWithoutFinish) {
  const auto start = PartedBodies::Clock::time_point{} + 1h;
  const struct {
    const char* name;
    std::function<void(PartedBodies&, const PartedBodies::OpenConsumer&)> then;
  } cases[] = {
      {"out of order", [&](PartedBodies& b, const auto& open) { (void)b.take(part(2), text("x"), open, start); }},
      {"past its limit",
       [&](PartedBodies& b, const auto& open) {
         auto next = part(1);
         next.largest_record = 4;
         (void)b.take(next, text("xy"), open, start);
       }},
      {"abandoned", [&](PartedBodies& b, const auto&) { b.drop_abandoned(start + PartedBodies::abandoned_after); }},
      {"its view went", [&](PartedBodies& b, const auto&) { b.drop_view(&view_a); }},
  };
  for (const auto& c : cases) {
    PartedBodies bodies;
    std::vector<std::string> log;
    const PartedBodies::OpenConsumer open = [&]() -> std::unique_ptr<platform::RecordConsumer> {
      return std::make_unique<Noting>(log);
    };
    ASSERT_EQ(taken(bodies.take(part(0), text("abc"), open, start)), "more");
    c.then(bodies, open);
    EXPECT_EQ(bodies.pending(), 0u) << c.name;
    EXPECT_EQ(log, (std::vector<std::string>{"consume ab", "dropped"})) << c.name;
  }
}

TEST(PartedBodiesTimer, TheBackendIsAskedToWakeItWhenTheFirstWaitingCallIsDue) {
  std::vector<PartedBodies::Clock::duration> asked;
  PartedBodies bodies([&](PartedBodies::Clock::duration after) { asked.push_back(after); });
  const auto start = PartedBodies::Clock::time_point{} + 1h;
  ASSERT_EQ(outcome(bodies.add(part(0), text("a"), start)), "more");
  EXPECT_EQ(asked, (std::vector<PartedBodies::Clock::duration>{PartedBodies::abandoned_after}));
  // A later call is due later: the wake-up asked for already comes first.
  ASSERT_EQ(outcome(bodies.add(part(0, false, &view_b), text("b"), start + 10s)), "more");
  EXPECT_EQ(asked.size(), 1u);
  // Woken a little early: nothing due yet, and it asks again for the rest.
  bodies.drop_abandoned(start + PartedBodies::abandoned_after - 1ms);
  EXPECT_EQ(bodies.pending(), 2u);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1], 1ms);
  // On time: the first goes, and the second is asked for.
  bodies.drop_abandoned(start + PartedBodies::abandoned_after);
  EXPECT_EQ(bodies.pending(), 1u);
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[2], 10s);
  bodies.drop_abandoned(start + 10s + PartedBodies::abandoned_after);
  EXPECT_EQ(bodies.pending(), 0u);
  EXPECT_EQ(asked.size(), 3u);  // nothing waits: no wake-up
}

TEST(PartedBodiesLimits, AViewsWaitingCallsHoldOnlySoMuchBesideEachOther) {
  PartedBodies bodies;
  std::vector<std::string> log;
  const std::size_t most = PartedBodies::most_bytes_waiting_per_view;
  // One call alone may hold up to its own limit.
  auto big = part(0, false, &view_a, "https://panel.example", "d-big", "print_html");
  big.whole_size_bound = 0;
  ASSERT_EQ(outcome(bodies.add(big, text(std::string(most, 'x')))), "more");
  ASSERT_EQ(outcome(bodies.add(part(0, false, &view_b), text(std::string(most + 1, 'y')))), "more");
  // Beside it, a second call of the same view may not pass the cap, counted
  // with what a consumer says it holds.
  const auto holding = [&]() -> std::unique_ptr<platform::RecordConsumer> {
    return std::make_unique<Noting>(log, 1, 2);
  };
  EXPECT_EQ(taken(bodies.take(part(0, false, &view_a, "https://panel.example", "d-2"), text("ab"), holding)),
            "failed:the calls in parts of this window hold too much");
  EXPECT_EQ(log, (std::vector<std::string>{"consume a", "dropped"}));
  EXPECT_EQ(bodies.pending(), 2u);
  EXPECT_EQ(bodies.bytes_waiting(&view_a), most);
}

}  // namespace
}  // namespace pelikent::shared
