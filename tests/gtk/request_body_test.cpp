// Reading a request body whole: from a stream that can tell its length,
// from one that cannot (the engine's), with right and wrong size hints.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>

#include <gio/gunixinputstream.h>
#include <glib/gstdio.h>

#include "request_body.hpp"

namespace pelikent::gtk {
namespace {

std::string pattern(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
  return text;
}

GInputStream* memory_stream(const std::string& text) {
  return g_memory_input_stream_new_from_data(g_memdup2(text.data(), text.size()), static_cast<gssize>(text.size()),
                                             g_free);
}

// A pipe: not seekable, delivered in pieces by a writer thread.
struct PipeStream {
  explicit PipeStream(std::string text) : data(std::move(text)) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    stream = g_unix_input_stream_new(fds[0], TRUE);
    writer = std::thread([this, fd = fds[1]] {
      for (std::size_t at = 0; at < data.size();) {
        const ssize_t written = write(fd, data.data() + at, std::min<std::size_t>(data.size() - at, 7000));
        if (written <= 0) break;
        at += static_cast<std::size_t>(written);
      }
      close(fd);
    });
  }
  ~PipeStream() {
    writer.join();
    g_object_unref(stream);
  }
  std::string data;
  GInputStream* stream = nullptr;
  std::thread writer;
};

struct BodyCase {
  const char* name;
  std::size_t size;
  std::size_t hint;  // for the pipe: 0 none, else the bound handed over
};

void PrintTo(const BodyCase& c, std::ostream* out) { *out << c.name; }

class RequestBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(RequestBody, SeekableStreamIsReadWholeInOneBuffer) {
  const std::string text = pattern(GetParam().size);
  GInputStream* stream = memory_stream(text);
  const auto body = read_request_body(stream, GetParam().hint);
  g_object_unref(stream);
  ASSERT_TRUE(body.has_value()) << body.error();
  EXPECT_EQ(*body, text);
  // Sized from the stream: no regrow, so no slack beyond the end marker.
  EXPECT_LE(body->capacity(), text.size() + 16);
}

TEST_P(RequestBody, PipeIsReadWholeWhateverTheHint) {
  PipeStream pipe(pattern(GetParam().size));
  const auto body = read_request_body(pipe.stream, GetParam().hint);
  ASSERT_TRUE(body.has_value()) << body.error();
  EXPECT_EQ(*body, pipe.data);
  if (GetParam().hint >= GetParam().size) {
    EXPECT_GE(body->capacity(), GetParam().hint);  // reserved once from the hint
    EXPECT_LE(body->capacity(), GetParam().hint + 16);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RequestBody,
                         ::testing::Values(BodyCase{"empty", 0, 0}, BodyCase{"one_byte", 1, 0},
                                           BodyCase{"block_minus_one", 4095, 0}, BodyCase{"block", 4096, 0},
                                           BodyCase{"block_plus_one", 4097, 0},
                                           BodyCase{"large_no_hint", 3 * 1024 * 1024 + 5, 0},
                                           BodyCase{"large_exact_hint", 3 * 1024 * 1024 + 5, 3 * 1024 * 1024 + 5},
                                           BodyCase{"large_three_times_hint", 1024 * 1024, 3 * 1024 * 1024},
                                           BodyCase{"hint_too_small", 1024 * 1024, 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

// A part of a record: appended after what the buffer holds, into the room
// it has reserved, without moving it.
TEST(RequestBodyParts, AppendedIntoTheReservedRoom) {
  const std::string first = pattern(3000), second = pattern(5 * 1024 * 1024 + 3);
  std::string record;
  record.reserve(first.size() + second.size() + 100);
  const char* room = record.data();
  for (const std::string* piece : {&first, &second}) {
    GInputStream* stream = memory_stream(*piece);
    const auto appended = append_request_body(record, stream, 0);
    g_object_unref(stream);
    ASSERT_TRUE(appended.has_value()) << appended.error();
  }
  EXPECT_TRUE(record == first + second);
  EXPECT_EQ(record.data(), room);
}

TEST(RequestBodyParts, AppendedFromAPipeGrowsAsNeeded) {
  PipeStream pipe(pattern(1024 * 1024 + 7));
  std::string record = "head:";
  const auto appended = append_request_body(record, pipe.stream, 10);
  ASSERT_TRUE(appended.has_value()) << appended.error();
  EXPECT_TRUE(record == "head:" + pipe.data);
}

TEST(RequestBodyFailures, NoStreamIsAnEmptyBody) {
  const auto body = read_request_body(nullptr);
  ASSERT_TRUE(body.has_value());
  EXPECT_TRUE(body->empty());
}

TEST(RequestBodyFailures, ReadErrorIsReported) {
  // A stream on a descriptor that cannot be read: a file opened for writing.
  gchar* path = nullptr;
  const int fd = g_file_open_tmp("pelikent-body-XXXXXX", &path, nullptr);
  ASSERT_GE(fd, 0);
  close(fd);
  GInputStream* stream = g_unix_input_stream_new(open(path, O_WRONLY), TRUE);
  const auto body = read_request_body(stream, 10);
  g_object_unref(stream);
  g_unlink(path);
  g_free(path);
  ASSERT_FALSE(body.has_value());
  EXPECT_TRUE(body.error().starts_with("the request body could not be read: ")) << body.error();
}

// A body longer than its limit: a stream that tells its length is not read
// at all, one that cannot is read to one byte past the limit and no further.
TEST(RequestBodyLimits, NoMoreThanTheLimitIsTakenIn) {
  const std::string text = pattern(1 << 20);
  GInputStream* stream = memory_stream(text);
  const auto refused = read_request_body(stream, std::size_t{4} << 30, 1000);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), body_over_limit);
  EXPECT_EQ(g_seekable_tell(G_SEEKABLE(stream)), 0);
  g_object_unref(stream);

  PipeStream pipe(pattern(1 << 20));
  std::string record = "head:";
  const auto appended = append_request_body(record, pipe.stream, std::size_t{4} << 30, 5000);
  ASSERT_FALSE(appended.has_value());
  EXPECT_EQ(appended.error(), body_over_limit);
  EXPECT_LE(record.capacity(), 5001u + 16);
  // The writer may go on: drain it so it ends.
  char sink[65536];
  while (g_input_stream_read(pipe.stream, sink, sizeof sink, nullptr, nullptr) > 0) {
  }
}

TEST(RequestBodyLimits, ABodyOfExactlyTheLimitIsWhole) {
  PipeStream pipe(pattern(4096));
  const auto body = read_request_body(pipe.stream, 0, 4096);
  ASSERT_TRUE(body.has_value()) << body.error();
  EXPECT_EQ(*body, pipe.data);
}

// A body read against the bridge script's claim of its length in UTF-16
// units: from one to three UTF-8 bytes a unit, and never more taken in.
TEST(ClaimedText, IsReadOnlyWhereTheClaimCanDescribeIt) {
  const struct {
    const char* name;
    std::string text;
    std::size_t units;
    bool whole;
  } cases[] = {
      {"empty", "", 0, true},
      {"ascii", "{\"a\":1}", 7, true},
      {"three_bytes_a_unit", "€€€", 3, true},
      {"claimed_once_per_byte", "€€€", 9, true},
      {"one_byte_too_many", "€€€x", 3, false},
      {"one_byte_too_few", "abc", 4, false},
      {"nothing_for_a_claim", "", 1, false},
      {"much_longer", std::string(1 << 20, 'x'), 4, false},
  };
  for (const auto& c : cases) {
    PipeStream pipe(c.text);
    std::string body = "head:";
    const auto read = append_claimed_text(body, pipe.stream, c.units);
    EXPECT_EQ(read.has_value(), c.whole) << c.name;
    if (read) EXPECT_EQ(body, "head:" + c.text) << c.name;
    if (!read) EXPECT_EQ(read.error(), unlike_claim) << c.name;
    // Never more than the claim allows, and a byte to see past it.
    EXPECT_LE(body.size(), 5 + c.units * 3 + 1) << c.name;
    char sink[65536];
    while (g_input_stream_read(pipe.stream, sink, sizeof sink, nullptr, nullptr) > 0) {
    }
  }
  // Where the record's limit is nearer than the claim's, it is the limit.
  PipeStream pipe(std::string(100, 'x'));
  std::string body;
  EXPECT_EQ(append_claimed_text(body, pipe.stream, 100, 50).error(), body_over_limit);
  char sink[256];
  while (g_input_stream_read(pipe.stream, sink, sizeof sink, nullptr, nullptr) > 0) {
  }
}

}  // namespace
}  // namespace pelikent::gtk
