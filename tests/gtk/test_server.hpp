// A small HTTP(S) server on the loopback interface, served from the test's
// own main loop: the "remote" pages of the backend tests.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <libsoup/soup.h>

namespace pelikent::testing {

struct ServedPage {
  unsigned status = 200;  // a redirect gives its Location in the headers
  std::string content_type = "text/html";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

class TestServer {
 public:
  // With a certificate and key (PEM files): https.
  TestServer();
  TestServer(const std::string& certificate_file, const std::string& key_file);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  void add(std::string path, ServedPage page) { pages_[std::move(path)] = std::move(page); }
  // An HTML page with nothing else to it.
  void add(std::string path, std::string html) {
    add(std::move(path), ServedPage{.body = std::move(html), .headers = {}});
  }
  int port() const { return port_; }
  // "http://localhost:<port>" (or https).
  std::string origin(const std::string& host = "localhost") const;
  // Paths requested so far, in order.
  const std::vector<std::string>& requested() const { return requested_; }

 private:
  void listen();
  static void on_request(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self);

  SoupServer* server_ = nullptr;
  bool secure_ = false;
  int port_ = 0;
  std::map<std::string, ServedPage> pages_;
  std::vector<std::string> requested_;
};

}  // namespace pelikent::testing
