#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velumo::sim {

// The page's origins that are always allowed: the host's own scheme and the dev server.
inline constexpr std::string_view kBuiltInOrigins[] = {
    "velumo://localhost",
    "http://127.0.0.1:1420",
    "http://localhost:1420",
};

// Checks an origin given on the command line: "scheme://host" with an optional ":port" and
// nothing else (no path, no user part, no wildcard, not "null"). Returns it with the scheme and
// host in lower case, the form in which browsers send the Origin header, or nothing.
std::optional<std::string> normalise_origin(std::string_view origin);

class OriginPolicy {
 public:
  // `extra` must hold origins already normalised.
  explicit OriginPolicy(std::vector<std::string> extra = {});

  bool allows(std::string_view origin) const;
  const std::vector<std::string>& allowed() const { return allowed_; }

 private:
  std::vector<std::string> allowed_;
};

// DNS-rebinding defence: the Host header must name the loopback listener itself.
bool host_header_allowed(std::string_view host, int port);

}  // namespace velumo::sim
