#include "bridge_guard.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <sys/random.h>

#include "../../shared/body_limit.hpp"

namespace pelikent::gtk::web_process {
namespace {

// Calls in flight at once in one web process, with room to spare: a burst
// of saves waits for its tickets' requests long before this many.
constexpr std::size_t most_tickets = 4096;

bool same_key(const char* sent, const std::string& key) {
  if (sent == nullptr || key.empty() || std::strlen(sent) != key.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < key.size(); ++i) difference |= static_cast<unsigned char>(sent[i] ^ key[i]);
  return difference == 0;
}

std::string random_ticket() {
  unsigned char bytes[16];
  std::size_t have = 0;
  while (have < sizeof bytes) {
    const ssize_t got = getrandom(bytes + have, sizeof bytes - have, 0);
    if (got > 0)
      have += static_cast<std::size_t>(got);
    else if (got < 0 && errno != EINTR)
      return {};
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string ticket;
  for (const unsigned char byte : bytes) {
    ticket += digits[byte >> 4];
    ticket += digits[byte & 0xf];
  }
  return ticket;
}

// The ticket, and whether the bridge script's claims in the address are
// ones it makes: the request's own body in UTF-16 units ("units"), no longer
// than one part, and for a record in parts ("call") the part's index and the
// whole record's length ("whole"), no longer than the largest record (each
// unit is at least one byte of UTF-8, so a claim over it is over it). The
// claims are numbers as the script writes them, or the request is no
// script's. This process cannot see a request's body, only its address:
// that the body is text of the length claimed is judged in the UI process,
// before a byte of it is read.
struct Claims {
  std::string ticket;
  bool honest = false;
};

std::optional<std::size_t> number_in(GHashTable* params, const char* name) {
  const auto* text = static_cast<const gchar*>(g_hash_table_lookup(params, name));
  if (text == nullptr) return std::nullopt;
  return shared::claimed_number(text);
}

bool honest_claims(GHashTable* params, std::size_t largest_record) {
  const std::optional<std::size_t> units = number_in(params, "units");
  if (!units || *units > shared::part_units) return false;
  if (!g_hash_table_contains(params, "call")) return !g_hash_table_contains(params, "whole");
  const std::optional<std::size_t> whole = number_in(params, "whole");
  return whole && *whole <= largest_record && *units <= *whole && number_in(params, "part").has_value();
}

Claims claims_of(const gchar* uri, std::size_t largest_record) {
  Claims claims;
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED_QUERY, nullptr);
  if (parsed == nullptr) return claims;
  const gchar* query = g_uri_get_query(parsed);
  GHashTable* params = query != nullptr ? g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr) : nullptr;
  if (params != nullptr) {
    claims.honest = honest_claims(params, largest_record);
    if (const auto* ticket = static_cast<const gchar*>(g_hash_table_lookup(params, ticket_parameter)))
      claims.ticket = ticket;
    g_hash_table_unref(params);
  }
  g_uri_unref(parsed);
  return claims;
}

}  // namespace

void BridgeGuard::set(std::string scheme, std::string key, std::size_t largest_record) {
  scheme_prefix_ = std::move(scheme) + ":";
  key_ = std::move(key);
  largest_record_ = largest_record;
}

std::string BridgeGuard::issue(const char* key) {
  if (!same_key(key, key_)) return {};
  std::string ticket = random_ticket();
  if (ticket.empty()) return {};
  if (tickets_.size() == most_tickets) tickets_.pop_front();
  tickets_.push_back(ticket);
  return ticket;
}

bool BridgeGuard::guards(WebKitURIRequest* request) const {
  const gchar* uri = webkit_uri_request_get_uri(request);
  return uri != nullptr && g_ascii_strncasecmp(uri, scheme_prefix_.c_str(), scheme_prefix_.size()) == 0;
}

bool BridgeGuard::admits(WebKitURIRequest* request) {
  const Claims claims = claims_of(webkit_uri_request_get_uri(request), largest_record_);
  if (claims.ticket.empty()) return false;
  const auto found = std::ranges::find(tickets_, claims.ticket);
  if (found == tickets_.end()) return false;
  tickets_.erase(found);  // once only, whatever comes of the request
  return claims.honest;
}

}  // namespace pelikent::gtk::web_process
