/*
 * Decides which web origins and which Host headers are accepted. normalise_origin brings an origin
 * to one lower-case spelling, and OriginPolicy then compares whole strings against a list fixed at
 * construction, so extra origins have to be normalised first. host_header_allowed does not use
 * that list; it checks the name and port of the listener.
 */
#include "origin_policy.h"

#include <algorithm>
#include <cctype>

namespace velumo::sim {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) {
    return std::isdigit(c) != 0;
  });
}

}  // namespace

std::optional<std::string> normalise_origin(std::string_view origin) {
  const auto sep = origin.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  const std::string_view scheme = origin.substr(0, sep);
  if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) return std::nullopt;
  for (const unsigned char c : scheme) {
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  std::string_view authority = origin.substr(sep + 3);
  if (authority.empty()) return std::nullopt;

  std::string_view host = authority;
  std::string_view port;
  // For "[::1]:80" the bracket closes at index 4, the host is "[::1]" and the port "80". Inside
  // the brackets only the characters are checked, not the address's structure.
  if (authority.front() == '[') {  // IPv6 literal
    const auto close = authority.find(']');
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    for (const unsigned char c : authority.substr(1, close - 1)) {
      if (!std::isxdigit(c) && c != ':' && c != '.') return std::nullopt;
    }
    host = authority.substr(0, close + 1);
    const auto rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port = rest.substr(1);
      if (!all_digits(port)) return std::nullopt;
    }
  } else {
    const auto colon = authority.find(':');
    if (colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
      if (!all_digits(port)) return std::nullopt;
    }
    if (host.empty()) return std::nullopt;
    // This character check also refuses paths, user parts and wildcards, since '/', '@' and '*'
    // are not in the set.
    for (const unsigned char c : host) {
      if (!std::isalnum(c) && c != '-' && c != '.') return std::nullopt;
    }
  }
  // The length test comes first so that stoi sees at most 99999 and cannot overflow. An empty port
  // here means none was given.
  if (!port.empty() && (port.size() > 5 || std::stoi(std::string(port)) > 65535 ||
                        std::stoi(std::string(port)) == 0)) {
    return std::nullopt;
  }
  std::string out = lower(scheme) + "://" + lower(host);
  if (!port.empty()) out += ":" + std::string(port);
  return out;
}

OriginPolicy::OriginPolicy(std::vector<std::string> extra) {
  for (const auto origin : kBuiltInOrigins) allowed_.emplace_back(origin);
  for (auto& origin : extra) {
    // An extra origin that is already listed adds nothing.
    if (std::find(allowed_.begin(), allowed_.end(), origin) == allowed_.end()) {
      allowed_.push_back(std::move(origin));
    }
  }
}

bool OriginPolicy::allows(std::string_view origin) const {
  return std::find(allowed_.begin(), allowed_.end(), origin) != allowed_.end();
}

bool host_header_allowed(std::string_view host, int port) {
  const std::string suffix = ":" + std::to_string(port);
  // The size test keeps the subtraction from wrapping and demands a non-empty name. The colon in
  // the suffix matters: for port 9400, "localhost:19400" ends in "9400" but not in ":9400".
  if (host.size() <= suffix.size() || host.substr(host.size() - suffix.size()) != suffix) {
    return false;
  }
  const std::string name = lower(host.substr(0, host.size() - suffix.size()));
  return name == "127.0.0.1" || name == "localhost";
}

}  // namespace velumo::sim
