/*
 * Compares the segments with each route in order and returns the first that fits both path and
 * method. Routes that fit just the path contribute their method to the allow list, which is
 * returned when no handler is found.
 */
#include "router.h"

namespace velumo::sim {

RouteMatch Router::match(std::string_view method, const std::vector<std::string>& segments) const {
  if (method == "HEAD") method = "GET";
  RouteMatch found;
  for (const Route& route : routes_) {
    if (route.pattern.size() != segments.size()) continue;
    std::vector<std::string> params;
    bool match = true;
    for (std::size_t i = 0; i < route.pattern.size() && match; ++i) {
      if (route.pattern[i] == "*") {
        // An empty segment does not satisfy "*", so a trailing slash is not taken for a parameter.
        match = !segments[i].empty();
        params.push_back(segments[i]);
      } else {
        match = route.pattern[i] == segments[i];
      }
    }
    if (!match) continue;
    // The allow list gathered so far is dropped on a hit.
    if (route.method == method) return {route.handler, std::move(params), {}};
    // Several routes may fit the same path, so a method already listed is not added again.
    if (found.allow.find(route.method) == std::string::npos) {
      found.allow += (found.allow.empty() ? "" : ", ") + std::string(route.method);
    }
  }
  return found;
}

}  // namespace velumo::sim
