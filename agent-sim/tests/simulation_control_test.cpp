// The /sim/... controls that make the stand-in deterministic for the dashboard's tests.
#include "test_support.h"

namespace velumo::sim::test {
namespace {

// Each test gets its own agent with the default demo scenario and a clock at speed 0, so changes
// come from the test's own calls.
class Control : public AgentTest {
 protected:
  void SetUp() override { start(); }
};

Json without_times(Json series) {
  // Works on a copy, as the parameter is taken by value. Dropping both timestamps leaves the
  // comparison to the states and the generated data; erasing an absent key does nothing.
  for (auto& item : series) {
    item.erase("created_at");
    item.erase("updated_at");
  }
  return series;
}

TEST(Determinism, SameSeedSameWorldAndSameHistory) {
  // Deriving from the fixture lends its helpers to a plain TEST that needs several agents.
  // TestBody is pure virtual in the base and has to be defined, and as the framework does not run
  // these objects, TearDown is not called and states_after() stops the agent itself.
  struct Run : AgentTest {
    void TestBody() override {}
    Json states_after(std::uint64_t seed) {
      start(Scenario::demo, {}, 0, seed);
      post_ok("/auth/device/start");
      // Approval needs a pending sign-in; without the call before it the agent answers 409.
      post_ok("/sim/approve");
      post_ok("/sim/advance", {{"seconds", 1800}});
      Json out = without_times(get_json("/series?limit=1000")["items"]);
      stop();
      return out;
    }
  };
  Run a, b, c;
  const Json first = a.states_after(11);
  EXPECT_EQ(first, b.states_after(11));
  // A different seed must give a different result, or the equality above would also hold for an
  // agent that ignores the seed.
  EXPECT_NE(first, c.states_after(12));
}

TEST_F(Control, TheStoppedClockOnlyMovesWhenAdvanced) {
  const Json before = get_json("/series?limit=1000");
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(get_json("/series?limit=1000"), before);
  EXPECT_EQ(get_json("/sim/clock")["running"], false);

  const Json clock = post_ok("/sim/advance", {{"seconds", 120}});
  // The clock starts at 0 and the pause above added nothing, so the total is exactly the 120
  // seconds advanced.
  EXPECT_DOUBLE_EQ(clock["sim_time_secs"].get<double>(), 120.0);
  EXPECT_NE(get_json("/series?limit=1000"), before);

  EXPECT_EQ(post_ok("/sim/clock", {{"speed", 500}, {"running", true}})["running"], true);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  // 400 ms at speed 500 is nominally 200 simulated seconds on top of 120, about 320. The bound of
  // 150 proves the clock moved without depending on exact timing.
  EXPECT_GT(get_json("/sim/clock")["sim_time_secs"].get<double>(), 150.0);
  EXPECT_EQ(post_ok("/sim/clock", {{"running", false}})["running"], false);

  // A negative number, a string, a missing value and an excessive number are each refused.
  for (const Json& bad : {Json{{"seconds", -1}}, Json{{"seconds", "10"}}, Json::object(),
                          Json{{"seconds", 1e9}}}) {
    auto res = post("/sim/advance", bad);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400) << bad.dump();
  }
}

TEST_F(Control, SeriesPlacedByATestStayAsPlaced) {
  // In these initialiser lists a list made up only of name and value pairs becomes an object, and
  // other lists become arrays. The extra pair of braces around the items is therefore what makes
  // "items" an array, even with one element.
  post_ok("/sim/series", {{"items",
                           {{{"series_uid", "1.2.3.1"}, {"state", "UPLOADING"}, {"modality", nullptr},
                             {"description", nullptr}, {"patient_name", nullptr}, {"instance_count", 0}},
                            {{"series_uid", "1.2.3.2"}, {"state", "SOMETHING_NEW"}, {"instance_count", nullptr}},
                            {{"series_uid", "1.2.3.3"},
                             {"state", "DELIVERED"},
                             {"deliveries",
                              {{{"status", "completed"}},
                               {{"status", "failed"}, {"sop_uid", nullptr}, {"error", "refused"}},
                               {{"status", "queued"}, {"delivery_type", "folder"}, {"destination", "/x"}}}}}}}});
  // An hour of simulated time would move ordinary series on; the placed ones must keep their
  // state.
  post_ok("/sim/advance", {{"seconds", 3600}});
  const Json a = get_json("/series/1.2.3.1");
  EXPECT_EQ(a["state"], "UPLOADING");
  EXPECT_TRUE(a["modality"].is_null() && a["description"].is_null() && a["patient_name"].is_null());
  EXPECT_EQ(a["instances"].size(), 0u);
  EXPECT_TRUE(a["deliveries"].empty());
  const Json b = get_json("/series/1.2.3.2");
  EXPECT_EQ(b["state"], "SOMETHING_NEW");
  // A null instance_count is left out of the reply, whereas the null texts of the first series
  // come back as null.
  EXPECT_FALSE(b.contains("instance_count"));
  // An unknown state is counted under its own name rather than dropped or refused.
  EXPECT_EQ(get_json("/status/summary")["by_state"]["SOMETHING_NEW"], 1);
  const Json c = get_json("/series/1.2.3.3");
  ASSERT_EQ(c["deliveries"].size(), 3u);
  EXPECT_TRUE(c["deliveries"][1]["sop_uid"].is_null());
  EXPECT_EQ(c["deliveries"][2]["status"], "queued");

  // With "replace" the three series placed above and the demo ones go, leaving a total of 1.
  post_ok("/sim/series", {{"items", {{{"series_uid", "only"}, {"state", "DISCOVERED"}}}}, {"replace", true}});
  EXPECT_EQ(get_json("/status/summary")["total"], 1);

  // In order: no uid, an unknown field, a negative count, the same uid twice in one body, and
  // items that are not an array.
  for (const Json& bad :
       {Json{{"items", {{{"state", "X"}}}}}, Json{{"items", {{{"series_uid", "a"}, {"colour", "red"}}}}},
        Json{{"items", {{{"series_uid", "a"}, {"instance_count", -1}}}}},
        Json{{"items", {{{"series_uid", "a"}}, {{"series_uid", "a"}}}}}, Json{{"items", "x"}}}) {
    auto res = post("/sim/series", bad);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400) << bad.dump();
  }
  EXPECT_EQ(get_json("/status/summary")["total"], 1);  // a refused body changes nothing
}

TEST_F(Control, FaultsMakeEndpointsFailSlowOrOddAndThenRecover) {
  // The rules cover different failures: one that expires after a single use, one that lasts, a 200
  // whose body is not JSON, and a delay with no status, which leaves the normal reply in place.
  post_ok("/sim/faults", {{"rules",
                           {{{"path", "/health"}, {"status", 503}, {"body", "agent starting"}, {"times", 1}},
                            {{"path", "/status/summary"}, {"status", 500}},
                            {{"method", "GET"}, {"path", "/series"}, {"status", 200}, {"body", "not json"}},
                            {{"path", "/auth/status"}, {"delay_ms", 350}}}}});
  auto health = client().Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 503);
  EXPECT_EQ(health->body, "agent starting");
  EXPECT_EQ(client().Get("/health")->status, 200);  // only once

  auto summary = client().Get("/status/summary", auth());
  EXPECT_EQ(summary->status, 500);
  EXPECT_TRUE(summary->body.empty());
  EXPECT_EQ(client().Get("/status/summary")->status, 401);  // the token is checked first
  EXPECT_EQ(client().Get("/series", auth())->body, "not json");

  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(client().Get("/auth/status", auth())->status, 200);
  // Allows 10 ms less than the configured 350, so small timing differences do not fail the test.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(340));

  // Posting rules replaces the earlier set, so an empty list ends the lasting 500 on
  // /status/summary.
  post_ok("/sim/faults", {{"rules", Json::array()}});
  EXPECT_EQ(client().Get("/status/summary", auth())->status, 200);
  // Refused are a rule with no effect, a path without its leading slash, a rule on a /sim/
  // control, and a status below 100.
  for (const Json& bad : {Json{{"rules", {{{"path", "/health"}}}}}, Json{{"rules", {{{"path", "health"}, {"status", 500}}}}},
                          Json{{"rules", {{{"path", "/sim/approve"}, {"status", 500}}}}},
                          Json{{"rules", {{{"path", "/x"}, {"status", 99}}}}}}) {
    auto res = post("/sim/faults", bad);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400) << bad.dump();
  }
}

TEST_F(Control, VersionAuthLogsDiscoveredAndScenario) {
  EXPECT_EQ(post_ok("/sim/version", {{"version", "9.1.0"}})["version"], "9.1.0");
  EXPECT_EQ(get_json("/health")["version"], "9.1.0");
  // A null version removes the field from /health instead of sending null.
  post_ok("/sim/version", {{"version", nullptr}});
  EXPECT_FALSE(get_json("/health").contains("version"));

  post_ok("/sim/auth", {{"authenticated", true}, {"email", nullptr}, {"expires_at", "2030-01-01T00:00:00Z"}});
  const Json auth_status = get_json("/auth/status");
  EXPECT_EQ(auth_status["authenticated"], true);
  EXPECT_TRUE(auth_status["email"].is_null());
  EXPECT_EQ(auth_status["expires_at"], "2030-01-01T00:00:00Z");
  post_ok("/sim/auth", {{"device_status", "EXPIRED"}});
  EXPECT_EQ(get_json("/auth/device/status")["status"], "EXPIRED");

  post_ok("/sim/logs", {{"clear", true},
                        {"entries", {{{"level", "warn"}, {"message", "lower-case level"}},
                                     {{"level", "ERROR"}, {"target", "t"}, {"message", "m"},
                                      {"timestamp", "2024-05-01T12:34:56Z"}}}}});
  const Json entries = get_json("/logs/tail?lines=10")["entries"];
  // Exactly two entries means the log was cleared before the new ones were added, and that neither
  // the post nor the read left an entry of its own.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]["level"], "warn");
  EXPECT_EQ(entries[1]["timestamp"], "2024-05-01T12:34:56Z");

  post_ok("/sim/discovered", {{"replace", true},
                              {"items", {{{"series_uid", "9.8.7"}, {"study_uid", "9.8"}, {"patient_name", ""}}}}});
  const Json items = get_json("/discovered")["items"];
  ASSERT_EQ(items.size(), 1u);
  // An empty name stays an empty string, while fields not given are absent from the reply. The id
  // is present although the test sent none.
  EXPECT_EQ(items[0]["patient_name"], "");
  EXPECT_FALSE(items[0].contains("patient_id"));
  EXPECT_FALSE(items[0].contains("updated_at"));
  EXPECT_TRUE(items[0].contains("id"));

  post_ok("/sim/scenario", {{"scenario", "empty"}});
  EXPECT_EQ(get_json("/status/summary")["total"], 0);
  auto bad = post("/sim/scenario", {{"scenario", "huge"}});
  EXPECT_EQ(bad->status, 400);
}

TEST_F(Control, ControlsNeedTheTokenAndJson) {
  auto res = client().Post("/sim/scenario", "{\"scenario\":\"empty\"}", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 401);
  res = client().Post("/sim/scenario", auth(), "scenario=empty", "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 415);
  // The demo series are still there, so neither refused request switched to the empty scenario.
  EXPECT_GT(get_json("/status/summary")["total"].get<int>(), 0);
  // An empty body without a content type gets past the 415 check; the 409 comes from the missing
  // sign-in.
  auto approve = client().Post("/sim/approve", auth(), "", "");
  ASSERT_TRUE(approve);
  EXPECT_EQ(approve->status, 409);
  EXPECT_EQ(approve->body, "No device sign-in is pending");
}

}  // namespace
}  // namespace velumo::sim::test
