#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "http_types.h"
#include "request_target.h"

namespace velumo::sim {

struct Services;

// One request on its way to a handler, with the "*" segments of its route, decoded.
struct Call {
  const Request& request;
  const RequestTarget& target;
  std::vector<std::string> params;
};

using Handler = Response (*)(Services&, const Call&);

struct Route {
  std::string_view method;
  std::vector<std::string_view> pattern;  // "*" stands for one non-empty segment
  Handler handler;
};

// What the router found for a method on a path: a handler with its parameters; or, when no
// route has that path, nothing; or, when routes have the path but not the method, the methods
// they have (for a 405 with Allow, in the order of the routes).
struct RouteMatch {
  Handler handler = nullptr;
  std::vector<std::string> params;
  std::string allow;
};

class Router {
 public:
  explicit Router(std::vector<Route> routes) : routes_(std::move(routes)) {}
  // HEAD is routed as GET.
  RouteMatch match(std::string_view method, const std::vector<std::string>& segments) const;

 private:
  std::vector<Route> routes_;
};

}  // namespace velumo::sim
