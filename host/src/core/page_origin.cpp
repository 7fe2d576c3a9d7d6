/*
 * Reduces an address to its origin and decides from that where a navigation goes. parse_origin
 * takes the URL apart from left to right, scheme, authority, host and port, and gives an empty
 * string as soon as a part is malformed. judge_navigation compares that result with the page's
 * origin and asks is_browser_url only when they differ.
 */
#include "core/page_origin.h"

#include "core/external_url.h"

namespace velumo {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_scheme(std::string_view s) {
  if (s.empty() || !((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'))) return false;
  for (char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '+' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::string_view default_port(std::string_view scheme) {
  if (scheme == "http") return "80";
  if (scheme == "https") return "443";
  return {};
}

std::string parse_origin(std::string_view url, bool outer) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || !is_scheme(url.substr(0, colon))) return {};
  std::string scheme;
  for (char c : url.substr(0, colon)) scheme += lower(c);
  // A blob has its creator's origin; a blob inside a blob has none.
  if (scheme == "blob") return outer ? parse_origin(url.substr(colon + 1), false) : std::string();
  const auto rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) return {};

  // With no path, find_first_of gives npos, and the count is still large enough for substr to take
  // everything to the end.
  auto authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
  // The last "@" ends the user name part: "evil@localhost@other" has the host "other".
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority = authority.substr(at + 1);
  }
  // An IPv6 literal sits in brackets; otherwise the port follows the one colon.
  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return {};
    host = authority.substr(0, close + 1);
    const auto after = authority.substr(close + 1);
    if (!after.empty() && after.front() != ':') return {};
    if (!after.empty()) port = after.substr(1);
  } else {
    // A second colon stays in the port, so "host:1:2" fails the digit check below.
    const auto port_colon = authority.find(':');
    host = authority.substr(0, port_colon);
    if (port_colon != std::string_view::npos) port = authority.substr(port_colon + 1);
    if (host.find_first_of("[]") != std::string_view::npos) return {};
  }
  if (host.empty()) return {};
  for (char c : port) {
    if (c < '0' || c > '9') return {};
  }
  while (port.size() > 1 && port.front() == '0') port.remove_prefix(1);

  std::string origin = scheme + "://";
  for (char c : host) origin += lower(c);
  if (!port.empty() && port != default_port(scheme)) {
    origin += ':';
    origin += port;
  }
  return origin;
}

}  // namespace

std::string origin_of(std::string_view url) { return parse_origin(url, true); }

Navigation judge_navigation(std::string_view page_origin, std::string_view url) {
  // An empty frame document runs as its parent's origin and loads nothing.
  if (url == "about:blank" || url == "about:srcdoc") return Navigation::kStay;
  const std::string origin = origin_of(url);
  // Without the test for empty, a page with no origin would match every address that has none,
  // such as a file: URL.
  if (!origin.empty() && origin == page_origin) return Navigation::kStay;
  return is_browser_url(url) ? Navigation::kBrowser : Navigation::kRefuse;
}

}  // namespace velumo
