#include "bridge.hpp"

#include <cstddef>

#include "codecs/json_string_literal.hpp"
#include "backends/shared/body_limit.hpp"
#include "backends/shared/global_api.hpp"
#include "local_pages.hpp"
#include "wide_text.hpp"

extern const unsigned char pelikent_windows_bridge_js[];
extern const std::size_t pelikent_windows_bridge_js_size;

namespace pelikent::windows {
namespace {

constexpr std::string_view prefix = "pelikent:";
constexpr std::size_t longest_id = 20;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percent_decoded(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      result += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    result += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return result;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::optional<BridgeCall> parse_bridge_message(std::string_view message) {
  if (!message.starts_with(prefix)) return std::nullopt;
  message.remove_prefix(prefix.size());
  const std::size_t colon = message.find(':');
  if (colon == 0 || colon == std::string_view::npos || colon > longest_id) return std::nullopt;
  for (std::size_t i = 0; i < colon; ++i)
    if (message[i] < '0' || message[i] > '9') return std::nullopt;
  const std::size_t newline = message.find('\n', colon + 1);
  if (newline == std::string_view::npos || newline == colon + 1) return std::nullopt;
  std::optional<std::string> command = percent_decoded(message.substr(colon + 1, newline - colon - 1));
  if (!command || command->empty()) return std::nullopt;
  std::string_view args = message.substr(newline + 1);
  if (args.empty()) args = "{}";
  return BridgeCall{.id = std::string(message.substr(0, colon)), .command = std::move(*command), .args_json = args};
}

std::string origin_of(std::string_view address) {
  std::string scheme;
  const std::size_t colon = address.find("://");
  if (colon == std::string_view::npos) return "null";
  for (char c : address.substr(0, colon)) scheme += lower(c);
  if (scheme != "http" && scheme != "https") return "null";
  std::string_view authority = address.substr(colon + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.empty()) return "null";
  std::string host;
  for (char c : authority) host += lower(c);
  // The default port is no part of the serialised origin.
  const std::string default_port = scheme == "http" ? ":80" : ":443";
  const std::size_t port_at = host.size() - default_port.size();
  if (host.ends_with(default_port) && (host.find(']') == std::string::npos || host.rfind(']') == port_at - 1))
    host.resize(port_at);
  return scheme + "://" + host;
}

platform::Caller caller_for(const std::string& window_label, std::string_view source, Sender sender) {
  std::string origin = origin_of(source);
  // Judged on the whole address, as the navigation policy and the local
  // pages judge it: the local host with a user name (which the origin above
  // leaves out), a port or another scheme was fetched from the loopback
  // address, not from the shell.
  const bool local = sender == Sender::top_document && is_local_address(source);
  return platform::Caller{
      .window_label = window_label, .webview_label = window_label, .origin = std::move(origin), .local = local};
}

std::string reply_message(std::string_view id, const platform::Reply& reply) {
  const std::string value = reply.json.empty() ? std::string("null") : reply.json;
  return "{\"pelikent_reply\":\"" + std::string(id) + "\",\"ok\":" + (reply.ok ? "true" : "false") +
         ",\"value\":" + value + "}";
}

std::size_t utf8_size_up_to(std::wstring_view text, std::size_t limit) {
  std::size_t size = 0;
  for (std::size_t i = 0; i < text.size() && size <= limit; ++i) {
    const wchar_t c = text[i];
    if (c < 0x80) {
      size += 1;
    } else if (c < 0x800) {
      size += 2;
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      size += 4;
      ++i;
    } else {
      size += 3;  // a lone surrogate becomes U+FFFD, three bytes too
    }
  }
  return size;
}

std::optional<std::string> answer_bridge_message(const std::string& window_label, std::string_view source,
                                                 Sender sender, std::wstring_view message, BridgeHost& host) {
  if (!message.starts_with(L"pelikent:")) return std::nullopt;
  const std::size_t newline = message.find(L'\n');
  if (newline == std::wstring_view::npos) return std::nullopt;
  // Only the head is read before the call is judged.
  const std::string head = utf8_from_wide(message.substr(0, newline + 1));
  std::optional<BridgeCall> call = parse_bridge_message(head);
  if (!call) return std::nullopt;
  const platform::Caller caller = caller_for(window_label, source, sender);
  const platform::Result<platform::Admission> admission = host.admit(caller, call->command);
  if (!admission)
    return reply_message(call->id,
                         platform::Reply{.ok = false, .json = codecs::json_string_literal(admission.error())});
  const std::wstring_view record = message.substr(newline + 1);
  // The bridge script sends a longer record in parts (bridge_parts.hpp).
  if (record.size() > shared::part_units)
    return reply_message(call->id,
                         platform::Reply{.ok = false, .json = codecs::json_string_literal(longer_than_a_part)});
  if (utf8_size_up_to(record, admission->largest_record) > admission->largest_record) {
    platform::Reply refused = host.oversized(caller, call->command, admission->largest_record);
    refused.ok = false;
    return reply_message(call->id, refused);
  }
  std::string args = utf8_from_wide(record);
  if (args.empty()) args = "{}";
  std::optional<platform::Reply> reply = host.call(caller, call->command, args);
  if (!reply)
    reply = platform::Reply{.ok = false, .json = codecs::json_string_literal("unknown command: " + call->command)};
  return reply_message(call->id, *reply);
}

std::string_view bridge_script() {
  return {reinterpret_cast<const char*>(pelikent_windows_bridge_js), pelikent_windows_bridge_js_size};
}

std::string_view global_api_script() { return shared::global_api_script(); }

}  // namespace pelikent::windows
