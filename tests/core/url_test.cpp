#include "codecs/url.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pelikent {
namespace {

struct ParsedCase {
  std::string input;
  std::string serialized;
  std::string scheme;
  std::optional<std::string> host;
  std::optional<int> port;
  std::string path;
};

// What the navigation policy reads (scheme, host) and hands on (the
// serialisation), for the shapes of address an engine produces and a few it
// does not.
const ParsedCase parsed_cases[] = {
    {"https://panel.pelikent.com.tr/login", "https://panel.pelikent.com.tr/login", "https", "panel.pelikent.com.tr",
     std::nullopt, "/login"},
    {"HTTPS://Panel.Pelikent.COM.tr/Giris", "https://panel.pelikent.com.tr/Giris", "https", "panel.pelikent.com.tr",
     std::nullopt, "/Giris"},
    {"https://example.org", "https://example.org/", "https", "example.org", std::nullopt, "/"},
    {"http://localhost:3001/login?next=%2Fpanel#ust", "http://localhost:3001/login?next=%2Fpanel#ust", "http",
     "localhost", 3001, "/login"},
    {"http://example.org:80/", "http://example.org/", "http", "example.org", std::nullopt, "/"},
    {"https://example.org:443/a", "https://example.org/a", "https", "example.org", std::nullopt, "/a"},
    {"https://example.org:80/a", "https://example.org:80/a", "https", "example.org", 80, "/a"},
    {"http://example.org:/a", "http://example.org/a", "http", "example.org", std::nullopt, "/a"},
    {"http://[::1]:3001/", "http://[::1]:3001/", "http", "[::1]", 3001, "/"},
    {"http://[0:0:0:0:0:0:0:1]/", "http://[::1]/", "http", "[::1]", std::nullopt, "/"},
    {"http://[2001:DB8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]/", "http", "[2001:db8::1:0:0:1]", std::nullopt, "/"},
    {"http://[::ffff:127.0.0.1]/", "http://[::ffff:7f00:1]/", "http", "[::ffff:7f00:1]", std::nullopt, "/"},
    {"http://127.0.0.1:3001/", "http://127.0.0.1:3001/", "http", "127.0.0.1", 3001, "/"},
    {"http://0x7f.1/", "http://127.0.0.1/", "http", "127.0.0.1", std::nullopt, "/"},
    {"http://2130706433/", "http://127.0.0.1/", "http", "127.0.0.1", std::nullopt, "/"},
    {"http://0177.0.0.01/", "http://127.0.0.1/", "http", "127.0.0.1", std::nullopt, "/"},
    {"http://pel%69kent.com.tr/", "http://pelikent.com.tr/", "http", "pelikent.com.tr", std::nullopt, "/"},
    {"https://pelikent.com.tr./", "https://pelikent.com.tr./", "https", "pelikent.com.tr.", std::nullopt, "/"},
    {"https://kullanici:parola@example.org/", "https://kullanici:parola@example.org/", "https", "example.org",
     std::nullopt, "/"},
    {"https://a@b@example.org/", "https://a%40b@example.org/", "https", "example.org", std::nullopt, "/"},
    {"https:example.org/x", "https://example.org/x", "https", "example.org", std::nullopt, "/x"},
    {"https:\\\\example.org\\a\\b", "https://example.org/a/b", "https", "example.org", std::nullopt, "/a/b"},
    {"https://example.org/a/./b/../c/%2e%2E/d", "https://example.org/a/d", "https", "example.org", std::nullopt,
     "/a/d"},
    {"https://example.org/a/..", "https://example.org/", "https", "example.org", std::nullopt, "/"},
    {"https://example.org/bir yol/\"ş\"?q=a b'c#x y", "https://example.org/bir%20yol/%22%C5%9F%22?q=a%20b%27c#x%20y",
     "https", "example.org", std::nullopt, "/bir%20yol/%22%C5%9F%22"},
    {"  https://exa\tmple.org/\n ", "https://example.org/", "https", "example.org", std::nullopt, "/"},
    {"about:blank", "about:blank", "about", std::nullopt, std::nullopt, "blank"},
    {"data:text/html,<p>merhaba dünya</p>", "data:text/html,<p>merhaba d%C3%BCnya</p>", "data", std::nullopt,
     std::nullopt, "text/html,<p>merhaba d%C3%BCnya</p>"},
    {"blob:https://panel.pelikent.com.tr/6f1c2a7e", "blob:https://panel.pelikent.com.tr/6f1c2a7e", "blob", std::nullopt,
     std::nullopt, "https://panel.pelikent.com.tr/6f1c2a7e"},
    {"mailto:destek@pelikent.com.tr?subject=Merhaba", "mailto:destek@pelikent.com.tr?subject=Merhaba", "mailto",
     std::nullopt, std::nullopt, "destek@pelikent.com.tr"},
    {"tel:+905551112233", "tel:+905551112233", "tel", std::nullopt, std::nullopt, "+905551112233"},
    {"Pelikent://app/splashscreen.html", "pelikent://app/splashscreen.html", "pelikent", "app", std::nullopt,
     "/splashscreen.html"},
    // Hosts of non-special schemes are opaque: their case is kept.
    {"zoommtg://Zoom.US/join?confno=1", "zoommtg://Zoom.US/join?confno=1", "zoommtg", "Zoom.US", std::nullopt, "/join"},
    {"custom://host", "custom://host", "custom", "host", std::nullopt, ""},
    {"custom:/.//x", "custom:/.//x", "custom", std::nullopt, std::nullopt, "//x"},
    {"file:///etc/passwd", "file:///etc/passwd", "file", "", std::nullopt, "/etc/passwd"},
    {"file://localhost/tmp/a.pdf", "file:///tmp/a.pdf", "file", "", std::nullopt, "/tmp/a.pdf"},
    {"file://sunucu/paylasim/a.pdf", "file://sunucu/paylasim/a.pdf", "file", "sunucu", std::nullopt, "/paylasim/a.pdf"},
    {"ftp://ftp.example.org:21/dosya", "ftp://ftp.example.org/dosya", "ftp", "ftp.example.org", std::nullopt, "/dosya"},
};

class ParsedUrl : public ::testing::TestWithParam<ParsedCase> {};

TEST_P(ParsedUrl, GivesComponentsAndSerialisation) {
  const auto& c = GetParam();
  const auto url = parse_url(c.input);
  ASSERT_TRUE(url.has_value()) << c.input << ": " << url.error();
  EXPECT_EQ(url->serialize(), c.serialized);
  EXPECT_EQ(url->scheme, c.scheme);
  EXPECT_EQ(url->host, c.host);
  EXPECT_EQ(url->port ? std::optional<int>(*url->port) : std::nullopt, c.port);
  EXPECT_EQ(url->path, c.path);
}

// Serialising and parsing again changes nothing: the policy hands on
// exactly the address it judged.
TEST_P(ParsedUrl, ReparsesToTheSameUrl) {
  const auto url = parse_url(GetParam().input);
  ASSERT_TRUE(url.has_value());
  const auto again = parse_url(url->serialize());
  ASSERT_TRUE(again.has_value()) << url->serialize() << ": " << again.error();
  EXPECT_EQ(*again, *url);
  EXPECT_EQ(again->serialize(), url->serialize());
}

INSTANTIATE_TEST_SUITE_P(Addresses, ParsedUrl, ::testing::ValuesIn(parsed_cases));

struct RejectedCase {
  std::string input;
  std::string reason;
};

const RejectedCase rejected_cases[] = {
    {"", "şema eksik"},
    {"panel.pelikent.com.tr/login", "şema eksik"},
    {"/login", "şema eksik"},
    {"1http://example.org/", "şema eksik"},
    {"ht tp://example.org/", "şema eksik"},
    {"https://", "sunucu adı eksik"},
    {"https://?sorgu", "sunucu adı eksik"},
    {"http://:3001/", "sunucu adı eksik"},
    {"https://kullanici@/", "sunucu adı eksik"},
    {"http://localhost:99999/", "geçersiz bağlantı noktası"},
    {"http://localhost:30a1/", "geçersiz bağlantı noktası"},
    {"http://[::1/", "geçersiz IPv6 adresi"},
    {"http://[::1::2]/", "geçersiz IPv6 adresi"},
    {"http://[1:2:3:4:5:6:7:8:9]/", "geçersiz IPv6 adresi"},
    {"http://[::1]x/", "sunucu adında geçersiz karakter"},
    {"http://exa mple.org/", "sunucu adında geçersiz karakter"},
    {"http://exa%20mple.org/", "sunucu adında geçersiz karakter"},
    {"http://exa<mple.org/", "sunucu adında geçersiz karakter"},
    {"http://256.0.0.1/", "geçersiz IPv4 adresi"},
    {"http://1.2.3.4.5/", "geçersiz IPv4 adresi"},
    {"http://4294967296/", "geçersiz IPv4 adresi"},
    {"http://1.2.3.09/", "geçersiz IPv4 adresi"},
    {"https://örnek.com.tr/", "uluslararası sunucu adı desteklenmiyor"},
    {"custom://a b/", "sunucu adında geçersiz karakter"},
};

class RejectedUrl : public ::testing::TestWithParam<RejectedCase> {};

TEST_P(RejectedUrl, FailsWithItsReason) {
  const auto url = parse_url(GetParam().input);
  ASSERT_FALSE(url.has_value()) << GetParam().input << " parsed as " << url->serialize();
  EXPECT_EQ(url.error(), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(Addresses, RejectedUrl, ::testing::ValuesIn(rejected_cases));

}  // namespace
}  // namespace pelikent
