/*
 * Checks the navigation decision and the printable form of an address as plain function calls,
 * without a window or an engine. The first test runs a table of addresses through
 * decide_navigation and compares all three fields of the result. The second covers the cut and the
 * replaced control characters, directly and through a refusal.
 */
#include "core/window_navigation.h"

#include <gtest/gtest.h>

namespace velumo {
namespace {

constexpr std::string_view kApp = "velumo://localhost";

TEST(WindowNavigation, KeepsTheWindowOnItsOwnPages) {
  const struct {
    const char* url;
    bool new_window;
    bool load;
    bool browser;
    const char* refusal;
  } cases[] = {
      {"velumo://localhost/index.html#/logs", false, true, false, ""},
      {"about:blank", false, true, false, ""},
      {"velumo://localhost/index.html", true, false, false,
       "velumo-dashboard: refused to open a new window for velumo://localhost/index.html"},
      {"https://example.com/portal", false, false, true, ""},
      {"https://example.com/portal", true, false, true, ""},
      {"http://127.0.0.1:19400/health", true, false, true, ""},
      {"file:///etc/hosts", false, false, false,
       "velumo-dashboard: refused to open file:///etc/hosts"},
      {"mailto:a@example.com", true, false, false,
       "velumo-dashboard: refused to open mailto:a@example.com"},
      {"velumo://elsewhere/index.html", false, false, false,
       "velumo-dashboard: refused to open velumo://elsewhere/index.html"},
      {"", false, false, false, "velumo-dashboard: refused to open "},
  };
  for (const auto& c : cases) {
    // Names the failing row, since the expectations below share the same lines for the whole
    // table.
    SCOPED_TRACE(std::string(c.url) + (c.new_window ? " (new window)" : ""));
    const auto decision = decide_navigation(kApp, c.url, c.new_window);
    EXPECT_EQ(decision.load, c.load);
    EXPECT_EQ(decision.open_in_browser, c.browser);
    EXPECT_EQ(decision.refusal, c.refusal);
  }
}

TEST(WindowNavigation, LoggedAddressesAreOneShortPrintableLine) {
  // The \x7f escape ends at '<', which is not a hexadecimal digit.
  EXPECT_EQ(loggable_url("data:text/html,<p>a\nb\x7f</p>"), "data:text/html,<p>a?b?</p>");
  const std::string huge = "data:text/plain," + std::string(5000, 'x');
  EXPECT_EQ(loggable_url(huge), huge.substr(0, 200) + "...");
  // Exactly 200 bytes is still within the limit, so no dots are added.
  EXPECT_EQ(loggable_url(huge.substr(0, 200)), huge.substr(0, 200));
  // This address has 307 bytes, so its line is both cleaned and cut.
  const auto refusal = decide_navigation(kApp, "data:\r\n" + std::string(300, 'y'), false).refusal;
  EXPECT_EQ(refusal.find('\n'), std::string::npos);
  EXPECT_TRUE(refusal.ends_with("..."));
}

}  // namespace
}  // namespace velumo
