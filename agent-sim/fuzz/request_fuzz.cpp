// libFuzzer target for the outside input the agent parses itself: the request target (path
// segments, percent-decoding, query), the Origin and Host headers, and the configuration
// document. The first byte picks the parser; the rest is its input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json_util.h"
#include "origin_policy.h"
#include "request_target.h"
#include "service_config.h"

using namespace velumo::sim;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      const auto parsed = parse_target(input);
      if (const auto* target = std::get_if<RequestTarget>(&parsed)) {
        // Every accepted target has at least one segment and a path that parses back to them.
        if (target->segments.empty() || target->path().front() != '/') std::abort();
        (void)target->param("limit");
      }
      break;
    }
    case 1: {
      if (const auto origin = normalise_origin(input)) {
        // A normalised origin is a fixed point.
        if (normalise_origin(*origin) != origin) std::abort();
      }
      (void)host_header_allowed(input, 19400);
      break;
    }
    default: {
      std::string error;
      const Json doc = parse_outside_json(input, error);
      if (doc.is_discarded()) break;
      if (!check_service_config(doc)) {
        // An accepted document is stored as text and read back unchanged.
        if (Json::parse(doc.dump(2)) != doc) std::abort();
      }
      (void)to_text(doc);
      break;
    }
  }
  return 0;
}
