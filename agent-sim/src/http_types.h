#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velumo::sim {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// A request as the API sees it, independent of any server library: what the adapter reads off
// the connection, or what a test or a fuzzer makes up.
struct Request {
  std::string method;
  std::string path;   // raw, still percent-encoded, as on the request line
  std::string query;  // raw, after the "?" (empty when there is none)
  HeaderList headers;
  std::string body;
  bool body_too_large = false;  // the body went over the limit and was dropped

  // Splits a raw request target ("/path?query") into path and query.
  void set_target(std::string_view target);
  // First header of that name, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
};

struct Response {
  int status = 200;
  std::string content_type;
  std::string body;
  HeaderList headers;
};

// ASCII case-insensitive comparison, for header names and media types.
bool iequals(std::string_view a, std::string_view b);

}  // namespace velumo::sim
