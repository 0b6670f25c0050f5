// Reading a command's argument record as its text comes, part by part, for
// records too large to hold whole (the Base64 of a file). It reads exactly
// what ArgumentRecord::read reads, and refuses exactly what it refuses with
// the same reasons and offsets (counted in the whole text), but holds only
// the few bytes a decision still waits for: the one member it streams has
// its string's decoded text handed out as it comes, the members it keeps
// are kept whole (small ones, such as a file's name, each within its bound:
// one that passes it fails the record there, and no more of it is held),
// all else is checked and let go. Keys are held while their object is
// read, within the same bounds as the whole reader's.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "codecs/json_arguments.hpp"
#include "platform/platform.hpp"

namespace pelikent::codecs {

class ArgumentStream {
 public:
  // Takes the streamed member's text, decoded (escapes resolved), in order.
  // The bytes are the sink's to overwrite, valid during the call only.
  using Sink = std::function<void(std::span<char> text)>;

  // The kept members with their bounds, as ArgumentRecord::read is given them.
  ArgumentStream(std::vector<BoundedMember> kept, std::string streamed, Sink sink);

  // The record's next bytes: `text` holds what the last call left, then
  // the new ones. Uses up what it can and leaves at the front of `text`
  // only what a decision waits for (an escape, a character, a number or a
  // literal cut at the end, a dozen bytes at most).
  void feed(std::string& text);
  // `text` is the rest of the record, up to its end.
  void finish(std::string& text);

  // Once the record has failed, the rest only counts its length.
  bool failed() const { return failure_.has_value(); }
  // After finish: the record's reason, as ArgumentRecord::read gives it.
  platform::Result<> record() const;
  // After finish, as ArgumentRecord::string_member: the kept member's
  // decoded text, or "missing field", "invalid type: …, expected a string".
  platform::Result<std::string> kept_string(std::string_view key) const;
  // After finish: whether the streamed member was there as a string (its
  // text has gone to the sink), in the same words.
  platform::Result<> streamed_string() const;
  // A kept member's decoded text once it has been read whole, before
  // finish (the record may still fail later).
  std::optional<std::string> kept_so_far(std::string_view key) const;

  // What it holds besides the text it is fed: kept members, open keys.
  std::size_t bytes_held() const;

 private:
  enum class Expect { top, top_done, value, key_or_end, key, colon, comma_or_end, value_or_end };
  enum class Role { key, kept, streamed, discarded };
  enum class Number {
    sign,
    int_first,
    int_rest,
    after_int,
    frac_first,
    frac_rest,
    exp_mark,
    exp_sign,
    exp_first,
    exp_rest
  };
  struct Frame {
    bool object = true;
    std::unordered_set<std::string> keys;
  };
  struct Member {
    std::string key;
    JsonKind kind = JsonKind::null;
    std::string raw;  // kept strings only: the text between the quotes
    bool escaped = false;
  };

  void run(std::string& text, bool final);
  // Each gives false when it must see more of the text first.
  bool string_step(std::string_view text, std::size_t& at, bool final);
  bool escape_step(std::string_view text, std::size_t& at, bool final);
  bool number_step(std::string_view text, std::size_t& at, bool final);
  bool literal_step(std::string_view text, std::size_t& at, bool final);
  void structural(char c, std::size_t& at);
  bool start_value(char c, std::size_t& at);
  void value_done();
  void string_done();
  void emit(std::span<char> bytes);
  void hold(const char* bytes, std::size_t size);
  void fail(std::string what, std::size_t offset);
  void fail_plain(std::string text);
  std::size_t offset(std::size_t at) const { return base_ + at; }
  const Member* member(std::string_view key) const;

  std::vector<BoundedMember> kept_;
  std::string streamed_key_;
  Sink sink_;

  std::size_t base_ = 0;  // offset in the record of the text's front
  Expect expect_ = Expect::top;
  std::vector<Frame> stack_;
  std::optional<std::string> failure_;
  std::vector<Member> members_;
  std::string member_key_;  // the top-level member whose value comes next

  // A token under way.
  enum class Token { none, string, number, literal } token_ = Token::none;
  Role role_ = Role::discarded;
  std::size_t token_start_ = 0;  // its offset in the record
  bool escaped_ = false;
  std::string raw_;            // a key's or kept string's text so far
  std::size_t raw_bound_ = 0;  // the most bytes it may have
  std::size_t keys_seen_ = 0;
  Number number_ = Number::sign;
  std::string_view literal_;
  std::size_t literal_matched_ = 0;
};

}  // namespace pelikent::codecs
