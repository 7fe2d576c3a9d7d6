// The small units behind the API, each on its own: the pipeline's states, the mapping of
// refusals to statuses, the simulated clock, the router, injected faults and the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "api_support.h"
#include "defaults.h"
#include "fault_rules.h"
#include "log_book.h"
#include "pipeline_states.h"
#include "router.h"
#include "sim_clock.h"

namespace velumo::sim {
namespace {

// The seven states of the way have a position, and for them stopped_at is that same number. A
// setback has no position of its own, so stopped_at names the step that broke: UPLOAD_FAILED gives
// 1, where UPLOADING stands, and its retry state DISCOVERED stands at 0, one step earlier.
TEST(PipelineStates, OrderFlightFailuresAndRetries) {
  struct Case {
    std::string_view state;
    std::optional<std::size_t> position;
    // These three are independent. DELIVERED_UNCONFIRMED and AUTH_REQUIRED are setbacks without
    // being failed, while the made-up ARCHIVE_FAILED is failed without being a setback.
    bool in_flight, failed, setback;
    std::size_t stopped_at;
    std::string_view retry;  // only for failed states
  };
  const std::vector<Case> cases = {
      {"DISCOVERED", 0, true, false, false, 0, ""},
      {"UPLOADING", 1, true, false, false, 1, ""},
      {"UPLOADED", 2, true, false, false, 2, ""},
      {"PROCESSING", 3, true, false, false, 3, ""},
      {"READY_TO_DELIVER", 4, true, false, false, 4, ""},
      {"DELIVERING", 5, true, false, false, 5, ""},
      {"DELIVERED", 6, false, false, false, 6, ""},
      {"UPLOAD_FAILED", std::nullopt, false, true, true, 1, "DISCOVERED"},
      {"PROCESSING_FAILED", std::nullopt, false, true, true, 3, "UPLOADED"},
      {"DELIVERY_FAILED", std::nullopt, false, true, true, 5, "READY_TO_DELIVER"},
      {"DELIVERED_UNCONFIRMED", std::nullopt, false, false, true, 5, ""},
      {"AUTH_REQUIRED", std::nullopt, false, false, true, 0, ""},
      // States a test makes up: never in flight, started fresh, retried from the start.
      {"SOMETHING_NEW", std::nullopt, false, false, false, 0, ""},
      {"ARCHIVE_FAILED", std::nullopt, false, true, false, 0, "DISCOVERED"},
      {"delivered", std::nullopt, false, false, false, 0, ""},
      {"", std::nullopt, false, false, false, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.state));
    EXPECT_EQ(pipeline_position(c.state), c.position);
    EXPECT_EQ(in_flight(c.state), c.in_flight);
    EXPECT_EQ(is_failed(c.state), c.failed);
    EXPECT_EQ(is_setback(c.state), c.setback);
    EXPECT_EQ(stopped_at(c.state), c.stopped_at);
    // What retry_state returns for a state that has not failed is left open here.
    if (c.failed) {
      EXPECT_EQ(retry_state(c.state), c.retry);
    }
  }
  // Every state of the way and every setback is one the pages list.
  for (const auto& c : cases) {
    // The made-up states have neither a position nor a setback, so this condition keeps them out
    // of the lookup.
    if (c.position || c.setback) {
      EXPECT_NE(std::find(std::begin(kKnownStates), std::end(kKnownStates), c.state),
                std::end(kKnownStates))
          << c.state;
    }
  }
}

TEST(ErrorReplies, EachKindHasItsStatusAndThePlainTextReason) {
  const std::vector<std::pair<ErrorKind, int>> cases = {
      {ErrorKind::invalid, 400},  {ErrorKind::not_found, 404},
      {ErrorKind::conflict, 409}, {ErrorKind::unsupported_media_type, 415},
      {ErrorKind::failed, 500},
  };
  for (const auto& [kind, status] : cases) {
    // The markup in the reason must come back unescaped, which goes together with the plain text
    // content type checked below.
    const Response reply = error_reply({kind, "why <b>not</b>"});
    EXPECT_EQ(reply.status, status);
    EXPECT_EQ(reply.content_type, "text/plain; charset=utf-8");
    EXPECT_EQ(reply.body, "why <b>not</b>");
  }
}

// The expected value is an absolute simulated time, 10 + 2 * speed: speed 5 gives 20, and a
// stopped clock given speed 3 and set running gives 16.
TEST(SimClock, MovesWithTheWallClockOnlyWhileRunning) {
  struct Case {
    double speed;
    // An empty running or new_speed leaves that setting as the constructor made it.
    std::optional<bool> running;
    std::optional<double> new_speed;
    // Empty when the clock stands, because no amount of wall time then leads to a simulated time.
    std::optional<double> after_two_seconds;  // from 10 simulated seconds
  };
  const std::vector<Case> cases = {
      {1, std::nullopt, std::nullopt, 12},
      {5, std::nullopt, std::nullopt, 20},
      {0, std::nullopt, std::nullopt, std::nullopt},  // speed 0 starts stopped
      {0, true, std::nullopt, std::nullopt},          // running at speed 0 still stands
      {0, true, 3, 16},
      {2, false, std::nullopt, std::nullopt},
      {2, false, 7, std::nullopt},
  };
  for (const auto& c : cases) {
    SimClock clock(c.speed);
    clock.move_to(10);
    // Both settings go in one call, and a new speed alone does not start a stopped clock: {2,
    // false, 7} still stands.
    clock.set(c.running, c.new_speed);
    EXPECT_EQ(clock.after_wall(2), c.after_two_seconds) << c.speed;
    // running() tells whether time really moves, not which flag was set last, so true at speed 0
    // still reads as false.
    EXPECT_EQ(clock.running(), c.after_two_seconds.has_value()) << c.speed;
  }
  // Speed 0 keeps real time from leaking into now(), so the comparison with 30 can be exact.
  SimClock clock(0);
  clock.move_to(30);
  clock.move_to(20);  // never backwards
  EXPECT_DOUBLE_EQ(clock.now(), 30);
}

// The router test compares only the addresses of these handlers and calls none of them. Their
// differing statuses also keep the bodies distinct, so a linker that folds identical functions
// cannot give two of them one address.
Response first(Services&, const Call&) { return Response{1, "", "", {}}; }
Response second(Services&, const Call&) { return Response{2, "", "", {}}; }
Response third(Services&, const Call&) { return Response{3, "", "", {}}; }

// A match has three outcomes: a handler with its parameters, no handler but a list of methods the
// path does allow, or neither for an unknown path. HEAD is served by the GET handler, yet the
// allow list names only GET.
TEST(Router, FindsTheHandlerItsParametersOrWhatThePathAllows) {
  const Router router({
      {"GET", {"series"}, &first},
      {"GET", {"series", "*"}, &second},
      {"GET", {"config"}, &first},
      {"POST", {"config"}, &second},
      {"POST", {"actions", "retry", "*"}, &third},
  });
  struct Case {
    std::string method;
    // The path arrives already split, so a segment may itself contain a slash, as "1.2/3 4" does,
    // and still fill one "*".
    std::vector<std::string> segments;
    Handler handler;
    std::vector<std::string> params;
    std::string allow;
  };
  const std::vector<Case> cases = {
      {"GET", {"series"}, &first, {}, ""},
      {"HEAD", {"series"}, &first, {}, ""},
      {"GET", {"series", "1.2/3 4"}, &second, {"1.2/3 4"}, ""},
      {"GET", {"series", ""}, nullptr, {}, ""},  // "*" is never an empty segment
      {"POST", {"config"}, &second, {}, ""},
      {"PUT", {"config"}, nullptr, {}, "GET, POST"},
      {"GET", {"actions", "retry", "x"}, nullptr, {}, "POST"},
      {"POST", {"actions", "retry", "x", "y"}, nullptr, {}, ""},
      {"GET", {"Series"}, nullptr, {}, ""},  // paths are case-sensitive
      {"get", {"series"}, nullptr, {}, "GET"},
  };
  for (const auto& c : cases) {
    const RouteMatch match = router.match(c.method, c.segments);
    // A null handler is an expected result here, so it is compared like any other.
    EXPECT_EQ(match.handler, c.handler) << c.method << " " << c.segments.size();
    EXPECT_EQ(match.params, c.params) << c.method;
    EXPECT_EQ(match.allow, c.allow) << c.method;
  }
}

// Rules are tried in list order, and one that is used up gives way to the next that fits. The two
// GETs in the loop spend the first rule; the third GET falls to the second rule, as does the POST,
// which the first never fitted.
TEST(FaultRules, FireForTheirPathAndMethodAsOftenAsToldAfterTheirDelay) {
  const auto parsed = FaultRules::parse(Json::parse(R"({"rules": [
      {"method": "GET", "path": "/series", "status": 503, "body": "busy", "times": 2},
      {"path": "/series", "delay_ms": 250},
      {"path": "/health", "status": 200, "body": "not json", "content_type": "text/html"}]})"));
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  FaultRules rules;
  std::vector<std::chrono::milliseconds> waited;
  // The recorder replaces the real sleep, so the test takes no 250 ms pauses. It holds waited by
  // reference, so waited must be alive for each intercept.
  rules.set_sleep([&](std::chrono::milliseconds ms) { waited.push_back(ms); });
  rules.replace(*parsed);

  for (int i = 0; i < 2; ++i) {
    const auto reply = rules.intercept("GET", "/series");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 503);
    EXPECT_EQ(reply->body, "busy");
    EXPECT_EQ(reply->content_type, "text/plain; charset=utf-8");
  }
  // A rule without delay_ms must not call the sleep at all, not even with zero.
  EXPECT_TRUE(waited.empty());
  // Used up: the next rule for the path delays and then lets the request through.
  EXPECT_FALSE(rules.intercept("GET", "/series"));
  EXPECT_FALSE(rules.intercept("POST", "/series"));
  // One wait came from the third GET and one from the POST; with no times given, the delay rule is
  // not used up by the first.
  EXPECT_EQ(waited, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(250),
                                                            std::chrono::milliseconds(250)}));
  // This rule names no method, so it answers HEAD too, and its own content type replaces the plain
  // text default.
  const auto health = rules.intercept("HEAD", "/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->content_type, "text/html");
  // Paths must match exactly: a trailing slash makes a different path.
  EXPECT_FALSE(rules.intercept("GET", "/health/"));
  EXPECT_FALSE(rules.intercept("GET", "/status/summary"));
}

// Each body is well-formed JSON, so the refusal comes from the checks on the rules and not from
// the JSON parser. In the two-rule list the first rule is good, which shows that the index points
// at the bad one.
TEST(FaultRules, ARefusedListNamesTheRuleAndMember) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {R"({})", "rules must be an array"},
      {R"({"rules": [1]})", "rules[0] must be an object"},
      {R"({"rules": [{"path": "/x", "status": 500, "colour": 1}]})", "rules[0]: unknown member"},
      {R"({"rules": [{"path": "/x", "status": 500}, {"path": "x", "status": 500}]})",
       "rules[1].path must be a path beginning with /"},
      {R"({"rules": [{"path": "/sim", "status": 500}]})", "cannot name a /sim control"},
      {R"({"rules": [{"path": "/x", "status": 600}]})", "status must be a whole number from 200"},
      {R"({"rules": [{"path": "/x", "delay_ms": 30001}]})", "delay_ms must be a whole number"},
      {R"({"rules": [{"path": "/x", "status": 500, "times": 0}]})", "times must be a whole"},
      {R"({"rules": [{"path": "/x", "method": 1, "status": 500}]})", "method must be a string"},
      {R"({"rules": [{"path": "/x"}]})", "needs a status or a delay_ms"},
  };
  for (const auto& [body, reason] : cases) {
    const auto parsed = FaultRules::parse(Json::parse(body));
    ASSERT_FALSE(parsed.ok()) << body;
    EXPECT_EQ(parsed.error().kind, ErrorKind::invalid);
    // Only a part of the message is compared, so the wording around it can change freely.
    EXPECT_NE(parsed.error().message.find(reason), std::string::npos) << parsed.error().message;
  }
}

// The index serves as both timestamp and message, and odd indexes are errors, so each line left
// can be told apart. With a capacity of 10000, indexes 0 to 10004 go in and 5 to 10004 remain.
TEST(LogBook, KeepsTheNewestLinesAndCountsRecentErrors) {
  LogBook log;
  for (std::size_t i = 0; i < kLogCapacity + 5; ++i) {
    log.add_at(static_cast<std::int64_t>(i), i % 2 ? "ERROR" : "INFO", "t", std::to_string(i));
  }
  // Asking for more lines than are held returns those there are.
  const Json entries = log.tail(kLogCapacity + 10)["entries"];
  ASSERT_EQ(entries.size(), kLogCapacity);
  EXPECT_EQ(entries.front()["message"], "5");  // the five oldest went
  EXPECT_EQ(entries.back()["message"], std::to_string(kLogCapacity + 4));
  EXPECT_EQ(log.errors_since(static_cast<std::int64_t>(kLogCapacity)), 2);  // 10001 and 10003
  // The timestamps count microseconds from the epoch, and the lines run oldest first. The numbers
  // are written out, so a change of kLogCapacity must be carried into them.
  EXPECT_EQ(log.text(2),
            "1970-01-01T00:00:00.010003Z ERROR t: 10003\n"
            "1970-01-01T00:00:00.010004Z INFO t: 10004\n");
}

// A body is checked as a whole before it takes effect: three of these ask for a clear that is
// valid in itself, and it must not happen when another member is refused.
TEST(LogBook, ARefusedBodyChangesNothing) {
  LogBook log;
  log.add_at(0, "INFO", "t", "kept");
  for (const char* body :
       {R"({"clear": true, "entries": [{"level": "INFO"}]})", R"({"clear": "yes"})",
        R"({"clear": true, "entries": {}})", R"({"clear": true, "extra": 1})"}) {
    EXPECT_FALSE(log.put(Json::parse(body)).ok()) << body;
  }
  EXPECT_EQ(log.tail(10)["entries"].size(), 1u);
  // An accepted entry keeps its level and timestamp as given, even "yesterday"; the logger it
  // leaves out becomes velumo::sim.
  ASSERT_TRUE(log.put(Json::parse(R"({"entries": [{"level": "x", "message": "m",
                                                  "timestamp": "yesterday"}]})"))
                  .ok());
  EXPECT_EQ(log.text(1), "yesterday x velumo::sim: m\n");
}

}  // namespace
}  // namespace velumo::sim
