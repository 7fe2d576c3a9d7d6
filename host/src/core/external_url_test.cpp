/*
 * Runs one table of URLs through is_browser_url, with each expected answer beside it.
 */
#include "core/external_url.h"

#include <gtest/gtest.h>

namespace velumo {
namespace {

TEST(BrowserUrl, OnlyHttpAndHttpsWithAHostAreHandedOver) {
  const std::pair<const char*, bool> cases[] = {
      {"https://portal.halvik.com/studies?id=1#top", true},
      {"http://127.0.0.1:8080/", true},
      {"HTTPS://Example.COM", true},
      {"https://user@host/path", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"velumo://localhost/index.html", false},
      {"mailto:someone@example.com", false},
      {"ftp://example.com/file", false},
      {"smb://server/share", false},
      {"data:text/html,hi", false},
      {"about:blank", false},
      {"https:", false},
      {"https://", false},
      {"https:///path", false},
      {"http:/example.com", false},
      {"example.com", false},
      {"", false},
      {" https://example.com", false},
      {"https://example.com/a b", false},
      {"https://example.com/\n--flag", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(is_browser_url(url), allowed) << url;
}

}  // namespace
}  // namespace velumo
