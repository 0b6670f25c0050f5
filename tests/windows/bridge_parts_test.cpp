// Records in parts over web messages: the heads read strictly, every part
// judged before it is copied, the record put together byte for byte whatever
// its size and wherever the parts end, parts of one call from one frame
// only, and calls whose document is gone or whose next part is late dropped
// with what they hold.
#include <chrono>
#include <fstream>

#include <gtest/gtest.h>

#include "bridge_channel.hpp"
#include "bridge_parts.hpp"
#include "core/command_handler.hpp"
#include "core/settings.hpp"
#include "downloads_here.hpp"
#include "harness.hpp"
#include "text.hpp"

namespace pelikent::windows_tests {
namespace {

namespace fs = std::filesystem;
using webview2_double::DoubleFrame;
using windows::utf8;
using windows::wide;

// bridge.js's part size (PART_UNITS), in UTF-16 units.
constexpr std::size_t page_part_units = 2 * 1024 * 1024;

struct HeadCase {
  const char* head;
  bool valid;
  const char* id;
  const char* command;
  std::size_t index;
  std::size_t whole;
  bool last;
};

TEST(WindowsBridgeParts, HeadsAreReadStrictly) {
  const std::vector<HeadCase> cases = {
      {"pelikent-part:1:save_download:0:5000000:0\n", true, "1", "save_download", 0, 5000000, false},
      {"pelikent-part:12:core%3Aevent%7Cemit:3:9:1\n", true, "12", "core:event|emit", 3, 9, true},
      {"pelikent-part:1:save_download:0:5000000:0", false, "", "", 0, 0, false},    // no line break
      {"pelikent-part:1:save_download:0:5000000\n", false, "", "", 0, 0, false},    // no mark
      {"pelikent-part:1:save_download:0:5000000:2\n", false, "", "", 0, 0, false},  // a mark of neither kind
      {"pelikent-part:1:save_download:-1:50:0\n", false, "", "", 0, 0, false},
      {"pelikent-part:1:save_download:0::0\n", false, "", "", 0, 0, false},
      {"pelikent-part:1:save_download:0:1234567890123456:0\n", false, "", "", 0, 0, false},
      {"pelikent-part:x:save_download:0:5:0\n", false, "", "", 0, 0, false},
      {"pelikent-part:1::0:5:0\n", false, "", "", 0, 0, false},
      {"pelikent-part:1:a:b:0:5:0\n", false, "", "", 0, 0, false},  // a command with a bare colon
      {"pelikent-part:1:bad%zz:0:5:0\n", false, "", "", 0, 0, false},
      {"pelikent:1:save_download\n", false, "", "", 0, 0, false},
  };
  for (const HeadCase& c : cases) {
    const auto part = windows::parse_bridge_part(c.head);
    ASSERT_EQ(part.has_value(), c.valid) << c.head;
    if (!part) continue;
    EXPECT_EQ(part->id, c.id);
    EXPECT_EQ(part->command, c.command);
    EXPECT_EQ(part->index, c.index);
    EXPECT_EQ(part->whole_units, c.whole);
    EXPECT_EQ(part->last, c.last);
  }
}

// Where a test's page posts from, and where its replies land.
struct Sender {
  std::function<void(const std::wstring&)> post;
  std::function<const std::vector<std::wstring>&()> replies;
};

Sender top_of(DoubleWebView& view) {
  // Calls are answered from the loop once the engine's handler has returned.
  return {[&view](const std::wstring& text) {
            view.post_from_page(text);
            pump_pending();
          },
          [&view]() -> const std::vector<std::wstring>& { return view.posted_to_page; }};
}

Sender frame_of(DoubleFrame* frame) {
  return {[frame](const std::wstring& text) {
            frame->post_from_page(text);
            pump_pending();
          },
          [frame]() -> const std::vector<std::wstring>& { return frame->posted_to_page(); }};
}

// The last reply a sender got, if any.
std::wstring last_of(const std::vector<std::wstring>& replies) { return replies.empty() ? L"(none)" : replies.back(); }

std::wstring taken(std::string_view id, std::size_t index) { return wide(windows::part_taken_message(id, index)); }

std::wstring part_message(std::string_view id, std::string_view command, std::size_t index, std::size_t whole,
                          bool last, std::wstring_view text) {
  return wide("pelikent-part:" + std::string(id) + ":" + std::string(command) + ":" + std::to_string(index) + ":" +
              std::to_string(whole) + ":" + (last ? "1" : "0") + "\n") +
         std::wstring(text);
}

// Sends a record as bridge.js does: whole up to `part_units` units, else in
// parts of `part_units` (a surrogate pair kept in one part), each once the
// host has answered the one before with "taken". `slice` gives the record's
// units [at, end). Returns the call's settling reply, or what came instead
// of a "taken".
std::wstring send_like_the_page(const Sender& sender, std::string_view id, std::string_view command, std::size_t units,
                                const std::function<std::wstring(std::size_t, std::size_t)>& slice,
                                std::size_t part_units = page_part_units) {
  const std::size_t before = sender.replies().size();
  if (units <= part_units) {
    sender.post(wide("pelikent:" + std::string(id) + ":" + std::string(command) + "\n") + slice(0, units));
  } else {
    for (std::size_t at = 0, index = 0;; ++index) {
      std::size_t end = std::min(at + part_units, units);
      std::wstring text = slice(at, end);
      if (end < units && text.back() >= 0xD800 && text.back() <= 0xDBFF) {
        --end;
        text.pop_back();
      }
      const bool last = end == units;
      sender.post(part_message(id, command, index, units, last, text));
      if (sender.replies().size() != before + index + 1) return L"(no reply to part " + std::to_wstring(index) + L")";
      const std::wstring& reply = sender.replies().back();
      if (last || reply != taken(id, index)) return reply;
      at = end;
    }
  }
  if (sender.replies().size() != before + 1) return L"(no reply)";
  return sender.replies().back();
}

std::wstring send_like_the_page(const Sender& sender, std::string_view id, std::string_view command,
                                const std::wstring& record, std::size_t part_units = page_part_units) {
  return send_like_the_page(
      sender, id, command, record.size(),
      [&record](std::size_t at, std::size_t end) { return record.substr(at, end - at); }, part_units);
}

std::wstring reply(std::string_view id, bool ok, std::string_view json) {
  return wide("{\"pelikent_reply\":\"" + std::string(id) + "\",\"ok\":" + (ok ? "true" : "false") +
              ",\"value\":" + std::string(json) + "}");
}

// Records the records that reach a command, answered with their length.
void keep_records(Harness& harness, std::vector<std::string>& records) {
  harness.application.on_command = [&records](platform::App&, const platform::Caller&, std::string_view,
                                              std::string_view args) -> std::optional<platform::Reply> {
    records.emplace_back(args);
    return platform::Reply{.ok = true, .json = std::to_string(args.size())};
  };
}

struct SizeCase {
  std::wstring record;
  std::size_t part_units;
};

TEST(WindowsBridgeParts, ARecordInPartsReachesTheCommandWholeWhereverItsPartsEnd) {
  // "ğ" is two bytes of UTF-8, "😀" a surrogate pair (four bytes); parts of
  // 4 units end inside the pair, which stays in the part after.
  const std::vector<SizeCase> cases = {
      {L"{\"a\":\"12345\"}", 4},    // parts of 4, the last of 1
      {L"{\"a\":\"123456\"}", 4},   // every part full
      {L"{\"a\":\"1234567\"}", 4},  // the last of 3
      {L"{\"a\":\"ğğğğğğğğ😀ğ😀😀\"}", 4},
      {L"{\"a\":\"😀😀😀😀😀\"}", 3},
      {L"{\"a\":\"x\"}", 1},  // a unit a part
      {L"{\"a\":\"" + std::wstring(3 * 1000 + 7, L'Q') + L"\"}", 1000},
  };
  for (const SizeCase& c : cases) {
    Harness harness;
    std::vector<std::string> records;
    keep_records(harness, records);
    std::wstring settled;
    auto result = harness.run({window("main")}, "main", [&](platform::App&) {
      settled = send_like_the_page(top_of(harness.view("main")), "3", "save_download", c.record, c.part_units);
    });
    ASSERT_TRUE(result) << result.error();
    const std::string expected = utf8(c.record);
    EXPECT_EQ(settled, reply("3", true, std::to_string(expected.size()))) << expected;
    ASSERT_EQ(records.size(), 1u) << expected;
    EXPECT_EQ(records[0], expected);
  }
}

// The n-th byte of a test file: no pattern that lines up with a part.
unsigned char byte_at(std::size_t n) { return static_cast<unsigned char>((n * 2654435761u) >> 13); }

// {"name":"<name>","data":"<Base64 of the test file of `size` bytes>"}
std::string save_record(const std::string& name, std::size_t size) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string record = "{\"name\":\"" + name + "\",\"data\":\"";
  record.reserve(record.size() + (size + 2) / 3 * 4 + 2);
  for (std::size_t at = 0; at < size; at += 3) {
    const std::size_t left = size - at;
    const unsigned group = byte_at(at) << 16 | (left > 1 ? byte_at(at + 1) << 8 : 0) | (left > 2 ? byte_at(at + 2) : 0);
    record += alphabet[group >> 18 & 63];
    record += alphabet[group >> 12 & 63];
    record += left > 1 ? alphabet[group >> 6 & 63] : '=';
    record += left > 2 ? alphabet[group & 63] : '=';
  }
  record += "\"}";
  return record;
}

// Whether the file holds the test file of `size` bytes, byte for byte.
bool holds_test_file(const fs::path& file, std::size_t size) {
  std::error_code error;
  if (fs::file_size(file, error) != size || error) return false;
  std::ifstream in(file, std::ios::binary);
  std::vector<char> buffer(1 << 20);
  std::size_t at = 0;
  while (at < size) {
    in.read(buffer.data(), static_cast<std::streamsize>(std::min(buffer.size(), size - at)));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) return false;
    for (std::size_t i = 0; i < got; ++i)
      if (static_cast<unsigned char>(buffer[i]) != byte_at(at + i)) return false;
    at += got;
  }
  return true;
}

// The shell's own judgement, commands and answer to oversized records.
void the_shells_commands(Harness& harness) {
  harness.application.admit_call = make_call_admitter();
  harness.application.on_command = make_command_handler();
  harness.application.on_oversized_call = make_oversized_call_handler();
  harness.application.open_parted_call = make_parted_call_handler();
}

std::string panel_address() { return "https://" + std::string(build_settings().panel_host) + "/panel"; }

// The record of a file of `size` bytes is this many units, with a name as
// long as the test's ("dosya-<n>.bin").
std::size_t record_units(std::size_t size) { return save_record("dosya-0.bin", 0).size() + (size + 2) / 3 * 4; }

// The largest file whose record is at most `units` long.
std::size_t file_for_units(std::size_t units) { return (units - record_units(0)) / 4 * 3; }

// A file whose record just goes in two parts.
std::size_t at_a_part_file() { return file_for_units(page_part_units) + 1; }

TEST(WindowsBridgeParts, FilesOfEverySizeUpToTheLargestLandByteForByte) {
  DownloadsHere downloads;
  // 0 and 1 byte; records just under, at and just over a part; and the largest file (300 MiB).
  const std::size_t at_a_part = file_for_units(page_part_units);
  const std::vector<std::size_t> sizes = {0, 1, at_a_part - 3, at_a_part, at_a_part + 1, std::size_t{300} << 20};
  ASSERT_LE(record_units(at_a_part - 3), page_part_units);
  ASSERT_EQ(record_units(at_a_part), page_part_units);
  ASSERT_GT(record_units(at_a_part + 1), page_part_units);
  for (std::size_t n = 0; n < sizes.size(); ++n) {
    const std::size_t size = sizes[n];
    Harness harness;
    the_shells_commands(harness);
    const std::string name = "dosya-" + std::to_string(n) + ".bin";
    std::wstring settled;
    auto result = harness.run({window("main", panel_address())}, "main", [&](platform::App&) {
      const std::string record = save_record(name, size);
      settled = send_like_the_page(top_of(harness.view("main")), "1", "save_download", record.size(),
                                   [&record](std::size_t at, std::size_t end) {
                                     return std::wstring(record.begin() + static_cast<std::ptrdiff_t>(at),
                                                         record.begin() + static_cast<std::ptrdiff_t>(end));
                                   });
    });
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(settled, reply("1", true, "\"" + name + "\"")) << size;
    EXPECT_TRUE(holds_test_file(downloads.folder() / name, size)) << size;
  }
}

TEST(WindowsBridgeParts, AFirstPartIsJudgedBeforeAnythingOfItIsTaken) {
  DownloadsHere downloads;
  Harness harness;
  the_shells_commands(harness);
  std::wstring refused, oversized, after;
  DoubleFrame* frame = nullptr;
  auto result = harness.run({window("main", panel_address())}, "main", [&](platform::App&) {
    // A frame of another origin: the access check refuses its first part.
    frame = harness.view("main").create_frame(L"https://reklam.example.net/kare");
    frame->post_from_page(part_message("1", "save_download", 0, 5'000'000, false, L"{\"name\":\"x\",\"data\":\""));
    pump_pending();
    refused = last_of(frame->posted_to_page());
    // The panel claims more than the record limit: refused unread.
    harness.view("main").post_from_page(part_message("2", "save_download", 0, std::size_t{402} << 20, false, L"{"));
    pump_pending();
    oversized = last_of(harness.view("main").posted_to_page);
    // And the panel's next save goes through.
    const std::string record = save_record("sonraki.bin", at_a_part_file());
    after = send_like_the_page(top_of(harness.view("main")), "3", "save_download", record.size(),
                               [&record](std::size_t at, std::size_t end) {
                                 return std::wstring(record.begin() + static_cast<std::ptrdiff_t>(at),
                                                     record.begin() + static_cast<std::ptrdiff_t>(end));
                               });
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(refused, reply("1", false, "\"Command save_download not allowed by ACL\""));
  EXPECT_EQ(oversized, reply("2", false, "\"dosya çok büyük: en fazla 300 MiB kaydedilebilir\""));
  EXPECT_EQ(after, reply("3", true, "\"sonraki.bin\""));
  EXPECT_TRUE(holds_test_file(downloads.folder() / "sonraki.bin", at_a_part_file()));
  EXPECT_EQ(std::distance(fs::directory_iterator(downloads.folder()), fs::directory_iterator()), 1);
}

// What no bridge script sends: a record longer than one part in one
// message, a part longer than a part or than its whole record; and a name
// past its bound, refused at the first part (the page sends no more), as
// on the GTK bridge, by the same readers. The panel's next save works.
TEST(WindowsBridgeParts, MessagesLongerThanAPartAndNamesPastTheirBoundAreRefused) {
  DownloadsHere downloads;
  Harness harness;
  the_shells_commands(harness);
  std::wstring whole, part, part_past_whole, long_name, after;
  auto result = harness.run({window("main", panel_address())}, "main", [&](platform::App&) {
    DoubleWebView& view = harness.view("main");
    const std::wstring over_a_part = L"{\"name\":\"a.bin\",\"data\":\"" + std::wstring(page_part_units, L'Q') + L"\"}";
    view.post_from_page(L"pelikent:4:save_download\n" + over_a_part);
    pump_pending();
    whole = last_of(view.posted_to_page);
    view.post_from_page(part_message("5", "save_download", 0, 3 * page_part_units, false, over_a_part));
    pump_pending();
    part = last_of(view.posted_to_page);
    view.post_from_page(part_message("6", "save_download", 0, 10, false, L"{\"name\":\"abcdefgh"));
    pump_pending();
    part_past_whole = last_of(view.posted_to_page);
    const std::wstring named = L"{\"name\":\"" + std::wstring(3 * page_part_units, L'n') + L"\",\"data\":\"QQ==\"}";
    long_name = send_like_the_page(top_of(view), "7", "save_download", named);
    const std::string record = save_record("sonraki.bin", 10);
    after = send_like_the_page(top_of(view), "8", "save_download", wide(record));
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(whole, reply("4", false, "\"a bridge message holds at most one part\""));
  EXPECT_EQ(part, reply("5", false, "\"a bridge message holds at most one part\""));
  EXPECT_EQ(part_past_whole, reply("6", false, "\"a part is longer than its whole record\""));
  EXPECT_EQ(long_name,
            reply("7", false,
                  "\"invalid args `name` for command `save_download`: string longer than 4096 bytes at offset 8\""));
  EXPECT_EQ(after, reply("8", true, "\"sonraki.bin\""));
  EXPECT_EQ(std::distance(fs::directory_iterator(downloads.folder()), fs::directory_iterator()), 1);
}

TEST(WindowsBridgeParts, PartsOfOneCallComeFromOneFrame) {
  Harness harness;
  std::vector<std::string> records;
  keep_records(harness, records);
  std::vector<std::wstring> a_replies, b_replies;
  auto result = harness.run({window("main")}, "main", [&](platform::App&) {
    // Two frames of one origin, each with its own document's call 1.
    DoubleFrame* a = harness.view("main").create_frame(L"https://panel.example.com/a");
    DoubleFrame* b = harness.view("main").create_frame(L"https://panel.example.com/b");
    a->post_from_page(part_message("1", "save_download", 0, 4, false, L"{\"a"));
    b->post_from_page(part_message("1", "save_download", 1, 4, true, L"\":1}"));
    a->post_from_page(part_message("1", "save_download", 1, 4, true, L"\"}"));
    pump_pending();
    a_replies = a->posted_to_page();
    b_replies = b->posted_to_page();
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(b_replies, std::vector<std::wstring>{reply("1", false, "\"no call 1 waits for a part 1\"")});
  EXPECT_EQ(a_replies, (std::vector<std::wstring>{taken("1", 0), reply("1", true, "5")}));
  EXPECT_EQ(records, std::vector<std::string>{"{\"a\"}"});
}

// Fills the room for calls in parts of the view from `sender`, with calls
// 1 to 8 that never end.
void fill_the_room(const Sender& sender) {
  for (std::size_t n = 1; n <= shared::PartedBodies::most_waiting_per_view; ++n)
    sender.post(part_message(std::to_string(n), "save_download", 0, 1000, false, L"{\"data\":\""));
}

struct GoneCase {
  const char* what;
  // Makes the calls (in the harness's view), runs `while_full`, lets their document go.
  std::function<void(DoubleWebView&, const std::function<void()>& while_full)> leave;
};

// A call whose document is gone is dropped at once: the room it took in the
// view is free again for the next call.
TEST(WindowsBridgeParts, ACallWhoseDocumentIsGoneIsDroppedAtOnce) {
  const std::vector<GoneCase> cases = {
      {"the frame is removed",
       [](DoubleWebView& view, const std::function<void()>& while_full) {
         DoubleFrame* frame = view.create_frame(L"https://panel.example.com/ic");
         fill_the_room(frame_of(frame));
         while_full();
         frame->destroy();
       }},
      {"the frame goes to another page",
       [](DoubleWebView& view, const std::function<void()>& while_full) {
         DoubleFrame* frame = view.create_frame(L"https://panel.example.com/ic");
         fill_the_room(frame_of(frame));
         while_full();
         frame->navigate(L"https://panel.example.com/baska");
       }},
      {"the view goes to another page",
       [](DoubleWebView& view, const std::function<void()>& while_full) {
         DoubleFrame* frame = view.create_frame(L"https://panel.example.com/ic");
         fill_the_room(frame_of(frame));
         while_full();
         view.navigate_from_page(L"https://panel.example.com/sonraki");
       }},
  };
  for (const GoneCase& c : cases) {
    Harness harness;
    std::vector<std::string> records;
    keep_records(harness, records);
    std::wstring full, freed;
    auto result = harness.run({window("main")}, "main", [&](platform::App&) {
      DoubleWebView& view = harness.view("main");
      // While the calls wait, the view has no room for another.
      c.leave(view, [&] {
        DoubleFrame* other = view.create_frame(L"https://panel.example.com/diger");
        other->post_from_page(part_message("1", "save_download", 0, 1000, false, L"{"));
        pump_pending();
        full = last_of(other->posted_to_page());
      });
      freed = send_like_the_page(top_of(view), "20", "save_download", L"{\"data\":\"QQ==\"}", 4);
    });
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(full, reply("1", false, "\"too many calls in parts wait in this window\"")) << c.what;
    EXPECT_EQ(freed, reply("20", true, "15")) << c.what;
    EXPECT_EQ(records, std::vector<std::string>{"{\"data\":\"QQ==\"}"}) << c.what;
  }
}

// The engine has raised a document's messages, and the bridge reads them
// from the loop; the document leaves before that. What it sent is its own:
// no call in parts is opened for it, and no reply reaches the frame's next
// document (a call id of the old one would settle one of the new).
TEST(WindowsBridgeParts, PartsSentJustBeforeTheirDocumentLeftAreDropped) {
  // The first parts of calls 1 to 8, raised by the engine and not read yet.
  const auto raise_the_room = [](const std::function<void(const std::wstring&)>& post) {
    for (std::size_t n = 1; n <= shared::PartedBodies::most_waiting_per_view; ++n)
      post(part_message(std::to_string(n), "save_download", 0, 1000, false, L"{\"data\":\""));
  };
  const std::vector<GoneCase> cases = {
      {"the frame goes to another page",
       [&](DoubleWebView& view, const std::function<void()>&) {
         DoubleFrame* frame = view.create_frame(L"https://panel.example.com/ic");
         raise_the_room([frame](const std::wstring& text) { frame->post_from_page(text); });
         frame->navigate(L"https://panel.example.com/baska");
       }},
      {"the frame is removed",
       [&](DoubleWebView& view, const std::function<void()>&) {
         DoubleFrame* frame = view.create_frame(L"https://panel.example.com/ic");
         raise_the_room([frame](const std::wstring& text) { frame->post_from_page(text); });
         frame->destroy();
       }},
      {"the view goes to another page",
       [&](DoubleWebView& view, const std::function<void()>&) {
         raise_the_room([&view](const std::wstring& text) { view.post_from_page(text); });
         view.navigate_from_page(L"https://panel.example.com/sonraki");
       }},
  };
  for (const GoneCase& c : cases) {
    Harness harness;
    std::vector<std::string> records;
    keep_records(harness, records);
    std::wstring freed;
    std::size_t replies_to_the_frame = 0, replies_to_the_view = 0;
    auto result = harness.run({window("main")}, "main", [&](platform::App&) {
      DoubleWebView& view = harness.view("main");
      c.leave(view, [] {});
      pump_pending();
      for (const auto& frame : view.frames) replies_to_the_frame += frame->posted_to_page().size();
      replies_to_the_view = view.posted_to_page.size();
      freed = send_like_the_page(top_of(view), "20", "save_download", L"{\"data\":\"QQ==\"}", 4);
    });
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(replies_to_the_frame, 0u) << c.what;
    EXPECT_EQ(replies_to_the_view, 0u) << c.what;
    EXPECT_EQ(freed, reply("20", true, "15")) << c.what;
    EXPECT_EQ(records, std::vector<std::string>{"{\"data\":\"QQ==\"}"}) << c.what;
  }
}

TEST(WindowsBridgeParts, AMessageOfAnotherKindIsLeftAlone) {
  Harness harness;
  std::vector<std::string> records;
  keep_records(harness, records);
  auto result = harness.run({window("main")}, "main", [&](platform::App&) {
    // An object, not a string: TryGetWebMessageAsString fails, nothing is answered.
    harness.view("main").post_json_from_page(L"{\"pelikent-part\":\"1:save_download:0:4:1\"}");
    harness.view("main").post_from_page(L"pelikent-part:1:save_download:0:4:1");  // no line break
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(records.empty());
  EXPECT_TRUE(harness.view("main").posted_to_page.empty());
}

// A host that takes every call, records up to 1 MiB.
class TakingHost final : public windows::BridgeHost {
 public:
  platform::Result<platform::Admission> admit(const platform::Caller&, std::string_view) override {
    return platform::Admission{.largest_record = 1 << 20};
  }
  std::optional<platform::Reply> call(const platform::Caller&, std::string_view, std::string&) override {
    return platform::Reply{.ok = true, .json = "null"};
  }
  platform::Reply oversized(const platform::Caller&, std::string_view, std::size_t) override {
    return platform::Reply{.ok = false, .json = "\"too large\""};
  }
};

// Runs the UI thread's messages until `done` holds or `longest` has passed.
bool loop_until(const std::function<bool()>& done, std::chrono::seconds longest) {
  const auto give_up = std::chrono::steady_clock::now() + longest;
  // Wakes the loop now and then, so that it can give up.
  const UINT_PTR waker = SetTimer(nullptr, 0, 200, nullptr);
  MSG message{};
  while (!done() && std::chrono::steady_clock::now() < give_up && GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  KillTimer(nullptr, waker);
  return done();
}

// A call whose next part does not come is dropped when its time is up, by
// the clock alone: no other message comes meanwhile.
TEST(WindowsBridgeChannel, ACallWhoseNextPartIsLateIsDroppedOnTimeWithoutAnotherMessage) {
  TakingHost host;
  const int top = 0;
  windows::BridgeChannel channel("main", host, std::chrono::milliseconds(300));
  const auto sent_at = std::chrono::steady_clock::now();
  EXPECT_EQ(channel.answer(&top, windows::Sender::top_document, "https://panel.example.com/",
                           part_message("1", "x", 0, 100'000, false, L"{\"a\":\"")),
            windows::part_taken_message("1", 0));
  EXPECT_EQ(channel.calls_waiting(), 1u);
  EXPECT_GE(channel.bytes_waiting(), 100'000u);  // its room is reserved
  ASSERT_TRUE(loop_until([&] { return channel.calls_waiting() == 0; }, std::chrono::seconds(60)))
      << "still waiting after a minute";
  EXPECT_GE(std::chrono::steady_clock::now() - sent_at, std::chrono::milliseconds(300));
  EXPECT_EQ(channel.bytes_waiting(), 0u);
  // The page's next part finds no call.
  EXPECT_EQ(channel.answer(&top, windows::Sender::top_document, "https://panel.example.com/",
                           part_message("1", "x", 1, 100'000, true, L"\"}")),
            windows::reply_message("1", platform::Reply{.ok = false, .json = "\"no call 1 waits for a part 1\""}));
}

}  // namespace
}  // namespace pelikent::windows_tests
