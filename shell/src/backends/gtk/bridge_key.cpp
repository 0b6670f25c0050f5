#include "bridge_key.hpp"

#include <cerrno>
#include <cstring>

#include <glib.h>
#include <sys/random.h>

namespace pelikent::gtk {
namespace {

// Where bridge.js takes the key, written in when the script is handed to
// the engine (build settings are written in earlier, as @NAME@).
constexpr std::string_view key_mark = "__PELIKENT_BRIDGE_KEY__";

std::string new_key() {
  unsigned char bytes[16];
  std::size_t have = 0;
  while (have < sizeof bytes) {
    const ssize_t got = getrandom(bytes + have, sizeof bytes - have, 0);
    if (got > 0) {
      have += static_cast<std::size_t>(got);
    } else if (got < 0 && errno != EINTR) {
      g_critical("no randomness for the bridge key (%s): every bridge call is refused", g_strerror(errno));
      return {};
    }
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string key;
  for (const unsigned char byte : bytes) {
    key += digits[byte >> 4];
    key += digits[byte & 0xf];
  }
  return key;
}

}  // namespace

const std::string& bridge_call_key() {
  static const std::string key = new_key();
  return key;
}

bool is_bridge_call_key(const char* sent) {
  const std::string& key = bridge_call_key();
  if (sent == nullptr || key.empty() || std::strlen(sent) != key.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < key.size(); ++i) difference |= static_cast<unsigned char>(sent[i] ^ key[i]);
  return difference == 0;
}

std::string with_bridge_key(std::string_view script) {
  std::string text(script);
  const std::size_t at = text.find(key_mark);
  if (at != std::string::npos) text.replace(at, key_mark.size(), bridge_call_key());
  return text;
}

}  // namespace pelikent::gtk
