#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "result.h"

namespace velumo::sim {

// The request target as the stand-in routes it. The path is split into segments BEFORE
// percent-decoding, so an encoded "/" inside a series UID (%2F) stays inside its segment.
struct RequestTarget {
  std::vector<std::string> segments;  // decoded; "/" gives one empty segment
  std::vector<std::pair<std::string, std::string>> query;  // decoded, in order

  // The first value of a query parameter, if present.
  std::optional<std::string> param(std::string_view name) const;
  // The decoded path again, "/" + segments joined by "/" (for matching injected faults).
  std::string path() const;
};

// Percent-decoding; `plus_is_space` for form-encoded query parts. Returns nothing for a "%"
// not followed by two hexadecimal digits.
std::optional<std::string> percent_decode(std::string_view in, bool plus_is_space);

// Parses the path and the query of an origin-form request target, both still
// percent-encoded; refuses one that is malformed, with a short reason.
Result<RequestTarget> parse_target(std::string_view path, std::string_view query);
// The same for a whole raw target ("/path?query").
Result<RequestTarget> parse_target(std::string_view raw);

}  // namespace velumo::sim
