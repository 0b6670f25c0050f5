// Address patterns of capabilities and scopes, and label globs.
#include <vector>

#include <gtest/gtest.h>

#include "core/permissions/patterns.hpp"

namespace pelikent::permissions {
namespace {

struct Case {
  const char* pattern;
  const char* text;
  bool matches;
};

TEST(AddressPattern, StarIsAnyRemainderAndABarePatternIsTheRoot) {
  const std::vector<Case> cases = {
      {"https://panel.example.com", "https://panel.example.com/", true},
      {"https://panel.example.com", "https://panel.example.com", true},
      {"https://panel.example.com", "https://panel.example.com/login", false},
      {"https://panel.example.com", "https://panel.example.com.evil.net/", false},
      {"https://panel.example.com", "https://panel.example.com:444/", false},
      {"https://panel.example.com", "http://panel.example.com/", false},
      {"https://panel.example.com/*", "https://panel.example.com/", true},
      {"https://panel.example.com/*", "https://panel.example.com/a/b?c=d#e", true},
      {"https://panel.example.com/*", "https://panel.example.com.evil.net/", false},
      {"https://panel.example.com/*", "https://evil.net/https://panel.example.com/", false},
      {"https://panel.example.com/*", "https://PANEL.Example.COM/x", true},
      {"http://localhost:3001/*", "http://localhost:3001/panel", true},
      {"http://localhost:3001/*", "http://localhost:30011/", false},
      {"http://localhost:3001/*", "http://localhost:3001.evil.net/", false},
      {"http://localhost:3001", "http://localhost:3001/", true},
      {"http://localhost:3001", "http://127.0.0.1:3001/", false},
      {"mailto:*", "mailto:destek@example.com", true},
      {"tel:*", "tel:+902120000000", true},
      {"http://*", "http://example.org/a", true},
      {"http://*", "https://example.org/a", false},
      {"https://*", "https://example.org", true},
      {"https://*", "javascript:alert(1)", false},
      {"https://*", "file:///etc/passwd", false},
      {"https://*.example.org/*", "https://a.example.org/x", true},
      {"https://*.example.org/*", "https://example.org/x", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(address_matches(c.pattern, c.text), c.matches) << c.pattern << " against " << c.text;
}

TEST(LabelPattern, GlobsAndExactLabels) {
  const std::vector<Case> cases = {
      {"main", "main", true},       {"main", "main2", false},      {"main", "Main", false},
      {"main", "", false},          {"print-*", "print-12", true}, {"print-*", "print", false},
      {"splash?", "splash1", true}, {"splash?", "splash", false},  {"*", "anything", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(label_matches(c.pattern, c.text), c.matches) << c.pattern << " against " << c.text;
}

}  // namespace
}  // namespace pelikent::permissions
