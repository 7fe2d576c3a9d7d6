// The /sim/... controls that make the agent deterministic for tests and demos. A refused body
// changes nothing.
#include "api_support.h"
#include "defaults.h"
#include "handlers.h"

namespace velumo::sim {

namespace {

// Reads the JSON body and hands it to `apply`, which returns the reply or a refusal.
template <class Apply>
Response with_body(const Call& call, Apply apply) {
  // A body that cannot be read is answered here and apply never runs, so the handlers below can
  // start from parsed JSON.
  const auto body = json_body(call.request);
  if (!body) return error_reply(body.error());
  return apply(*body);
}

// A control that applies a checked body and answers {"ok": true}.
template <class Put>
Response put_and_confirm(const Call& call, Put put) {
  // For controls whose target does its own checking: put must return Result<void>, and its error
  // becomes the reply unchanged. Handlers that answer with something other than the plain
  // confirmation use with_body directly.
  return with_body(call, [&](const Json& body) {
    const Result<void> done = put(body);
    return done ? json(ok_body()) : error_reply(done.error());
  });
}

Response post_sim_approve(Services& s, const Call&) {
  if (auto approved = s.sim.approve(); !approved) return error_reply(approved.error());
  Json j = ok_body();
  j["status"] = "AUTHORIZED";
  return json(j);
}

Response get_sim_clock(Services& s, const Call&) { return json(s.sim.clock_state()); }

Response post_sim_clock(Services& s, const Call& call) {
  return with_body(call, [&](const Json& body) {
    // The result has two layers: the outer one fails on a bad value, the inner one is empty when
    // the member is absent.
    const auto speed = number_in(body, "speed", 0, kMaxSpeed);
    if (!speed) return error_reply(speed.error());
    // Stays empty when the member is absent, so {"speed": 10} passes on a speed and no running
    // state. Both members are checked before set_clock is called, so a bad running also keeps a
    // valid speed from being applied.
    std::optional<bool> running;
    if (const auto it = body.find("running"); it != body.end()) {
      if (!it->is_boolean()) return text(400, "running must be true or false");
      running = it->get<bool>();
    }
    s.sim.set_clock(running, *speed);
    return json(s.sim.clock_state());
  });
}

Response post_sim_advance(Services& s, const Call& call) {
  return with_body(call, [&](const Json& body) {
    const auto seconds = number_in(body, "seconds", 0, kMaxAdvanceSecs);
    if (!seconds) return error_reply(seconds.error());
    // This tests whether the member is present, not whether it is zero: the inner optional is
    // empty only when seconds was left out.
    if (!*seconds) return text(400, "seconds is required");
    s.sim.advance(**seconds);
    // Read after the advance, so the caller sees the time it moved to and needs no second request.
    return json(s.sim.clock_state());
  });
}

Response post_sim_series(Services& s, const Call& call) {
  return put_and_confirm(call, [&](const Json& body) { return s.sim.pipeline().put(body); });
}

Response post_sim_discovered(Services& s, const Call& call) {
  return put_and_confirm(call, [&](const Json& body) { return s.sim.discovered().put(body); });
}

Response post_sim_logs(Services& s, const Call& call) {
  return put_and_confirm(call, [&](const Json& body) { return s.sim.log().put(body); });
}

Response post_sim_auth(Services& s, const Call& call) {
  // Answers with the resulting sign-in status in place of the plain confirmation, which is why
  // put_and_confirm is not used.
  return with_body(call, [&](const Json& body) {
    const Result<void> done = s.sim.put_auth(body);
    return done ? json(s.sim.sign_in().status()) : error_reply(done.error());
  });
}

Response post_sim_version(Services& s, const Call& call) {
  return with_body(call, [&](const Json& body) {
    const auto it = body.find("version");
    // A missing member and an explicit null differ: {} is refused, while {"version": null} removes
    // the version from /health.
    if (it == body.end() || !(it->is_string() || it->is_null())) {
      return text(400, "version must be a string, or null to leave it out of /health");
    }
    // The second branch is spelled out as an optional so that both branches of the conditional
    // have a common type.
    s.sim.set_version(it->is_null() ? std::nullopt
                                    : std::optional<std::string>(it->get<std::string>()));
    return json(s.sim.health());
  });
}

Response post_sim_faults(Services& s, const Call& call) {
  return with_body(call, [&](const Json& body) {
    // Parsing is separate from replacing, so one bad rule leaves the rules in force untouched. An
    // empty array is valid and clears them all, with a reply of "rules": 0.
    auto rules = FaultRules::parse(body);
    if (!rules) return error_reply(rules.error());
    // Counted before the vector is moved into the store; afterwards its size could not be relied
    // on.
    const std::size_t count = rules->size();
    s.faults.replace(std::move(rules).value());
    Json j = ok_body();
    j["rules"] = count;
    return json(j);
  });
}

Response post_sim_scenario(Services& s, const Call& call) {
  return with_body(call, [&](const Json& body) {
    const auto name = body.find("scenario");
    // A missing name, a name that is not a string and an unknown name all end as an empty optional
    // and share one refusal. The type test comes first because get would throw on a number.
    const auto scenario = name != body.end() && name->is_string()
                              ? parse_scenario(name->get<std::string>())
                              : std::nullopt;
    if (!scenario) return text(400, "scenario must be \"demo\", \"empty\" or \"busy\"");
    // Without a seed the scenario is still repeatable: leaving it out is the same as sending 1.
    std::uint64_t seed = 1;
    if (const auto it = body.find("seed"); it != body.end()) {
      // The JSON library stores a whole number without a minus sign as unsigned, so 7 passes while
      // -7 and 7.0 are refused.
      if (!it->is_number_unsigned()) return text(400, "seed must be a whole number");
      seed = it->get<std::uint64_t>();
    }
    // Reached only when both members are valid, because a reset discards the current world. This
    // handler does not touch s.faults.
    s.sim.reset(*scenario, seed);
    return json(s.sim.clock_state());
  });
}

}  // namespace

std::vector<Route> control_routes() {
  return {
      {"POST", {"sim", "approve"}, &post_sim_approve},
      {"GET", {"sim", "clock"}, &get_sim_clock},
      {"POST", {"sim", "clock"}, &post_sim_clock},
      {"POST", {"sim", "advance"}, &post_sim_advance},
      {"POST", {"sim", "series"}, &post_sim_series},
      {"POST", {"sim", "discovered"}, &post_sim_discovered},
      {"POST", {"sim", "auth"}, &post_sim_auth},
      {"POST", {"sim", "logs"}, &post_sim_logs},
      {"POST", {"sim", "version"}, &post_sim_version},
      {"POST", {"sim", "faults"}, &post_sim_faults},
      {"POST", {"sim", "scenario"}, &post_sim_scenario},
  };
}

}  // namespace velumo::sim
