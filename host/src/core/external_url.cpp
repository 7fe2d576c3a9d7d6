/*
 * Judges a URL by its text alone: first the scheme up to the first colon, then the start of the
 * host, then a scan of the whole text for spaces and control characters.
 */
#include "core/external_url.h"

#include <cctype>
#include <string>

namespace velumo {

bool is_browser_url(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme(url.substr(0, colon));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "http" && scheme != "https") return false;
  const auto rest = url.substr(colon + 1);
  // The size test also makes sure that rest[2] below exists.
  if (!rest.starts_with("//") || rest.size() == 2) return false;
  const char first = rest[2];
  if (first == '/' || first == '?' || first == '#') return false;  // no host
  for (char c : url) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == ' ') return false;  // not a single, clean URL
  }
  return true;
}

}  // namespace velumo
