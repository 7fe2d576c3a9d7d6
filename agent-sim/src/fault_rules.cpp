/*
 * Checks injected failure rules and applies them to requests. parse turns a JSON body into rules
 * without touching those in force, and replace then swaps the whole list under the mutex.
 * intercept looks up the first match, uses up one of its times under the same mutex, and waits and
 * builds the reply from a copy after letting go.
 */
#include "fault_rules.h"

#include <algorithm>

#include "body_checks.h"
#include "defaults.h"

namespace velumo::sim {

namespace {

// A whole number member within [lo, hi], or the reason it is not.
Result<std::optional<int>> whole_in(const Json& rule, const std::string& where, const char* key,
                                    std::int64_t lo, std::int64_t hi) {
  const auto it = rule.find(key);
  // An absent member is a success holding an empty optional, so callers can tell it from a bad
  // value and choose their own default.
  if (it == rule.end()) return std::optional<int>();
  // The range is tested on 64 bits before the value is narrowed to int, so a number too large for
  // int is refused and not wrapped.
  if (!it->is_number_integer() || it->get<std::int64_t>() < lo || it->get<std::int64_t>() > hi) {
    return invalid(where + "." + key + " must be a whole number from " + std::to_string(lo) +
                   " to " + std::to_string(hi));
  }
  return std::optional<int>(it->get<int>());
}

Result<FaultRule> parse_rule(const Json& r, const std::string& where) {
  if (!r.is_object()) return invalid(where + " must be an object");
  if (auto known = only_members(
          r, where, {"method", "path", "status", "body", "content_type", "delay_ms", "times"});
      !known) {
    return known.error();
  }
  FaultRule f;
  const auto path = r.find("path");
  // rfind with position 0 can match only at the start, so this is a prefix test; an empty path
  // fails it.
  if (path == r.end() || !path->is_string() || path->get<std::string>().rfind('/', 0) != 0) {
    return invalid(where + ".path must be a path beginning with /");
  }
  f.path = path->get<std::string>();
  // A rule on a control path could answer in place of the call meant to lift it. Only /sim itself
  // and paths below it are refused; /simple would pass.
  if (f.path.rfind("/sim/", 0) == 0 || f.path == "/sim") {
    return invalid(where + ".path cannot name a /sim control");
  }
  if (r.contains("method")) {
    if (!r["method"].is_string()) return invalid(where + ".method must be a string");
    f.method = r["method"].get<std::string>();
  }
  const auto status = whole_in(r, where, "status", 200, 599);
  if (!status) return status.error();
  f.status = *status;
  for (const char* key : {"body", "content_type"}) {
    if (r.contains(key) && !r[key].is_string())
      return invalid(where + "." + key + " must be a string");
  }
  f.body = r.value("body", std::string());
  f.content_type = r.value("content_type", std::string("text/plain; charset=utf-8"));
  const auto delay = whole_in(r, where, "delay_ms", 0, kMaxFaultDelayMs);
  if (!delay) return delay.error();
  f.delay_ms = delay->value_or(0);
  const auto times = whole_in(r, where, "times", 1, kMaxFaultTimes);
  if (!times) return times.error();
  f.times = *times;
  // A rule with neither would use up its times with no effect. An explicit delay_ms of 0 without a
  // status is refused as well.
  if (!f.status && f.delay_ms == 0) return invalid(where + " needs a status or a delay_ms");
  return f;
}

}  // namespace

Result<std::vector<FaultRule>> FaultRules::parse(const Json& body) {
  const auto rules = body.find("rules");
  if (rules == body.end() || !rules->is_array()) return invalid("rules must be an array");
  std::vector<FaultRule> parsed;
  for (std::size_t i = 0; i < rules->size(); ++i) {
    auto rule = parse_rule((*rules)[i], "rules[" + std::to_string(i) + "]");
    // The first bad rule ends the parse and the good ones before it are dropped, so a caller gets
    // the full list or an error naming the index.
    if (!rule) return rule.error();
    parsed.push_back(std::move(rule).value());
  }
  return parsed;
}

void FaultRules::replace(std::vector<FaultRule> rules) {
  std::scoped_lock lock(mutex_);
  rules_ = std::move(rules);
}

std::optional<Response> FaultRules::intercept(std::string_view method, std::string_view path) {
  std::optional<FaultRule> hit;
  {
    std::scoped_lock lock(mutex_);
    const auto it = std::find_if(rules_.begin(), rules_.end(), [&](const FaultRule& r) {
      return r.path == path && (!r.method || *r.method == method);
    });
    if (it == rules_.end()) return std::nullopt;
    // The rule is copied because the erase below, or a replace from another thread during the
    // wait, would leave a reference dangling.
    hit = *it;
    // With times at 2, the first match leaves 1 and the second leaves 0 and removes the rule, yet
    // that second request still gets the fault from the copy. A rule without times is never
    // counted down. Counting under the lock keeps simultaneous requests from sharing one use.
    if (it->times && --*it->times <= 0) rules_.erase(it);
  }
  if (hit->delay_ms > 0) sleep_(std::chrono::milliseconds(hit->delay_ms));
  // A rule with only a delay has done its work by now, and the request goes on to its normal
  // answer.
  if (!hit->status) return std::nullopt;
  return Response{*hit->status, hit->content_type, hit->body, {}};
}

}  // namespace velumo::sim
