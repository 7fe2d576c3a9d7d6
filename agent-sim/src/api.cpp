/*
 * Takes a plain request through a fixed series of checks and turns whatever comes back into a
 * reply. handle wraps dispatch, so that refusals, handler replies and caught exceptions alike get
 * their CORS headers in one place. dispatch checks the peer, the target, the token and the body
 * size in that order, then lets an injected fault answer before the router picks a handler.
 * Handlers get the shared services rather than the Api itself.
 */
#include "api.h"

#include "api_support.h"
#include "defaults.h"
#include "pipeline_rules.h"
#include "token.h"

namespace velumo::sim {

namespace {

std::vector<Route> all_routes() {
  std::vector<Route> routes;
  for (auto group : {pipeline_routes, account_routes, control_routes}) {
    for (auto& route : group()) routes.push_back(std::move(route));
  }
  return routes;
}

}  // namespace

// Members are built in the order the header declares them, so archive_ and faults_ already exist
// when services_ is made from them.
Api::Api(Simulation& sim, ConfigStore& config, OriginPolicy origins, std::string token)
    : sim_(sim),
      origins_(std::move(origins)),
      token_(std::move(token)),
      services_{sim, config, faults_, archive_},
      router_(all_routes()) {}

HeaderList Api::cors_headers(const std::optional<std::string>& origin) const {
  // Vary goes out even when the origin is absent or refused, so that a cache does not serve one
  // origin's reply to another.
  HeaderList headers{{"Vary", "Origin"}};
  if (origin && origins_.allows(*origin)) {
    headers.emplace_back("Access-Control-Allow-Origin", *origin);
    headers.emplace_back("Access-Control-Expose-Headers", "Content-Disposition");
  }
  return headers;
}

Response Api::handle(const Request& request) {
  Response reply;
  try {
    reply = dispatch(request);
  } catch (const std::exception& e) {
    // The exception's text goes to the log; the caller gets a fixed message.
    sim_.log().add("ERROR", kService, std::string("Request failed: ") + e.what());
    reply = text(500, "Internal error in the agent");
  }
  for (auto& header : cors_headers(request.header("Origin"))) {
    reply.headers.push_back(std::move(header));
  }
  return reply;
}

// The Host header must name this listener (against DNS rebinding), and an Origin, when there is
// one, must be the page's: a cross-site request is refused whatever its token.
std::optional<Response> Api::refuse_peer(const Request& request) const {
  const auto host = request.header("Host");
  if (!host || !host_header_allowed(*host, port_)) {
    return text(403, "Refused: the Host header must be 127.0.0.1:" + std::to_string(port_) +
                         " or localhost:" + std::to_string(port_));
  }
  const auto origin = request.header("Origin");
  if (origin && !origins_.allows(*origin)) {
    sim_.log().add("WARN", kService,
                   "Refused a request from origin " + origin->substr(0, kLoggedOriginChars));
    return text(403, "Refused: origin not allowed");
  }
  return std::nullopt;
}

bool Api::token_accepted(const Request& request) const {
  const auto token = request.header("X-IPC-Token");
  return token && tokens_equal(token_, *token);
}

Response Api::preflight(const Request& request) {
  Response reply{204, "", "", {}};
  if (request.header("Origin") && request.header("Access-Control-Request-Method")) {
    // A CORS preflight: the page may send GET and POST with the token and a JSON body.
    reply.headers = {{"Access-Control-Allow-Methods", "GET, POST"},
                     {"Access-Control-Allow-Headers", "Content-Type, X-IPC-Token"},
                     {"Access-Control-Max-Age", std::to_string(kPreflightMaxAgeSecs)}};
    if (request.header("Access-Control-Request-Private-Network") == "true") {
      reply.headers.emplace_back("Access-Control-Allow-Private-Network", "true");
    }
  } else {
    reply.headers = {{"Allow", "GET, POST, OPTIONS"}};
  }
  return reply;
}

Response Api::dispatch(const Request& request) {
  if (auto refused = refuse_peer(request)) return *refused;
  const auto parsed = parse_target(request.path, request.query);
  if (!parsed) return error_reply(parsed.error());
  const RequestTarget& target = *parsed;

  // Answered before the token check, because a browser sends a preflight without the token header.
  if (request.method == "OPTIONS") return preflight(request);
  // /health is the dashboard's probe for a running agent; it needs no token.
  const bool health = target.segments.size() == 1 && target.segments[0] == "health";
  if (!health && !token_accepted(request)) {
    return text(401, "Unauthorized: missing or invalid X-IPC-Token");
  }
  // The body was dropped when this flag was set, so a handler must not run and take it for an
  // empty one.
  if (request.body_too_large) return text(413, "Request body too large (the limit is 1 MiB)");
  // A parsed target has at least one segment, so the index is valid. Paths under sim skip the
  // faults, so an injected fault cannot block the endpoint that controls them.
  if (target.segments[0] != "sim") {
    if (auto fault = faults_.intercept(request.method, target.path())) return *fault;
  }

  RouteMatch route = router_.match(request.method, target.segments);
  if (route.handler) {
    const Call call{request, target, std::move(route.params)};
    return route.handler(services_, call);
  }
  // An empty allow means an unknown path (404); otherwise the path exists under other methods,
  // which the 405 lists.
  if (route.allow.empty()) return text(404, "Not found");
  Response reply = text(405, "Method not allowed");
  reply.headers.emplace_back("Allow", route.allow);
  return reply;
}

}  // namespace velumo::sim
