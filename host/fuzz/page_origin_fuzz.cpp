// Fuzzes the origin rule with arbitrary addresses, as a page could hand them to a window.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/external_url.h"
#include "core/page_origin.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view url(reinterpret_cast<const char*>(data), size);
  const std::string origin = velumo::origin_of(url);
  if (!origin.empty()) {
    // "scheme://host[:port]", lower case, nothing after the authority.
    const auto separator = origin.find("://");
    require(separator != std::string::npos && separator > 0);
    // The search starts past the three characters of "://", whose own slashes would otherwise
    // match.
    require(origin.find_first_of("/?#", separator + 3) == std::string::npos);
    for (char c : origin) require(!(c >= 'A' && c <= 'Z'));
    // Reducing an origin again must give the same text, so origins can be compared as plain
    // strings.
    require(velumo::origin_of(origin) == origin);
  }
  const std::string app = "velumo://localhost";
  // An address of the application's own origin may only stay; for the rest is_browser_url
  // separates browser from refusal, and the two about: pages may stay without matching the origin.
  switch (velumo::judge_navigation(app, url)) {
    case velumo::Navigation::kStay:
      require(origin == app || url == "about:blank" || url == "about:srcdoc");
      break;
    case velumo::Navigation::kBrowser:
      require(velumo::is_browser_url(url) && origin != app);
      break;
    case velumo::Navigation::kRefuse:
      require(!velumo::is_browser_url(url) && origin != app);
      break;
  }
  return 0;
}
