// The endpoints of the pipeline: what it holds, and the operator's actions on it.
#include "api_support.h"
#include "defaults.h"
#include "handlers.h"

namespace velumo::sim {

namespace {

// A function that neither takes input nor can fail still has the Services and Call parameters, as
// the route table holds handlers of one signature.
Response get_health(Services& s, const Call&) { return json(s.sim.health()); }

Response get_summary(Services& s, const Call&) { return json(s.sim.pipeline().summary()); }

// Both counts are checked before the pipeline is asked, limit first, so a request with both wrong
// is told about the limit only.
Response get_series(Services& s, const Call& call) {
  const auto limit = count_param(call.target, "limit", kDefaultSeriesLimit, kMaxListLimit);
  if (!limit) return error_reply(limit.error());
  const auto offset = count_param(call.target, "offset", 0, kMaxListOffset);
  if (!offset) return error_reply(offset.error());
  auto state = call.target.param("state");
  // "?state=" with nothing after it counts as no filter, the same as leaving the parameter out.
  if (state && state->empty()) state.reset();
  return json(s.sim.pipeline().list(state, *limit, *offset));
}

// Reads params[0], the path segment that "*" stands for in the route, so this handler must stay on
// a pattern with a wildcard.
Response get_series_detail(Services& s, const Call& call) {
  const auto detail = s.sim.pipeline().detail(call.params[0]);
  return detail ? json(*detail) : error_reply(detail.error());
}

Response get_discovered(Services& s, const Call& call) {
  const auto limit = count_param(call.target, "limit", kDefaultDiscoveredLimit, kMaxListLimit);
  if (!limit) return error_reply(limit.error());
  return json(s.sim.discovered().list(*limit));
}

Response get_logs(Services& s, const Call& call) {
  const auto lines = count_param(call.target, "lines", kDefaultLogLines, kMaxListLimit);
  if (!lines) return error_reply(lines.error());
  return json(s.sim.log().tail(*lines));
}

Response post_deliver_discovered(Services& s, const Call& call) {
  // The success body is built only once deliver has accepted the item; a refusal goes back as its
  // own error.
  if (auto delivered = s.sim.discovered().deliver(call.params[0]); !delivered) {
    return error_reply(delivered.error());
  }
  Json j = ok_body();
  j["queued"] = true;
  return json(j);
}

Response post_retry_failed(Services& s, const Call&) {
  Json j = ok_body();
  j["retried_count"] = s.sim.pipeline().retry_failed();
  return json(j);
}

// The reply carries the state that retry itself returned, so no second lookup can report a later
// one.
Response post_retry(Services& s, const Call& call) {
  const auto state = s.sim.pipeline().retry(call.params[0]);
  if (!state) return error_reply(state.error());
  Json j = ok_body();
  j["series_uid"] = call.params[0];
  j["state"] = *state;
  return json(j);
}

// The flag is a template argument because a route takes a plain function: pause and resume become
// two functions with one body.
template <bool kPaused>
Response post_set_paused(Services& s, const Call&) {
  s.sim.pipeline().set_paused(kPaused);
  Json j = ok_body();
  j["is_paused"] = kPaused;
  return json(j);
}

Response post_rescan(Services& s, const Call&) {
  Json j = ok_body();
  j["found"] = s.sim.pipeline().rescan();
  return json(j);
}

Response post_purge(Services& s, const Call&) {
  Json j = ok_body();
  // The route is called purge-spool, but what is purged, and counted here, is what the pipeline's
  // purge_delivered covers.
  j["purged_count"] = s.sim.pipeline().purge_delivered();
  return json(j);
}

}  // namespace

// The only way to the handlers above, which are local to this file. Each "*" must match what its
// handler reads: the three wildcard routes go to the three handlers that use params[0].
std::vector<Route> pipeline_routes() {
  return {
      {"GET", {"health"}, &get_health},
      {"GET", {"status", "summary"}, &get_summary},
      {"GET", {"series"}, &get_series},
      {"GET", {"series", "*"}, &get_series_detail},
      {"GET", {"discovered"}, &get_discovered},
      {"GET", {"logs", "tail"}, &get_logs},
      {"POST", {"actions", "deliver-discovered", "*"}, &post_deliver_discovered},
      {"POST", {"actions", "retry-failed"}, &post_retry_failed},
      {"POST", {"actions", "retry", "*"}, &post_retry},
      {"POST", {"actions", "pause"}, &post_set_paused<true>},
      {"POST", {"actions", "resume"}, &post_set_paused<false>},
      {"POST", {"actions", "rescan"}, &post_rescan},
      {"POST", {"actions", "purge-spool"}, &post_purge},
  };
}

}  // namespace velumo::sim
