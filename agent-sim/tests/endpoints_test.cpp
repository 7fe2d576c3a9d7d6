// The endpoints of the catalogue: the fields and types the pages read, filters, paging and the
// actions' effects on the simulated pipeline.
#include <set>

#include "pipeline_states.h"
#include "test_support.h"

namespace velumo::sim::test {
namespace {

// For fields a series may lack: the pages accept null there, but no other type.
bool string_or_null(const Json& j) { return j.is_string() || j.is_null(); }

// Each test runs against an agent started for it, so a test may purge, retry or sign in without
// shifting the counts another one checks.
class Endpoints : public AgentTest {
 protected:
  void SetUp() override { start(); }

  // Returns the UIDs of the series in one state, in list order. It sees at most the first 1000
  // series. Callers that take element 0 rely on the demo having that state, which
  // HealthAndSummaryShapes checks for the known ones.
  std::vector<std::string> uids_in(const std::string& state) const {
    std::vector<std::string> out;
    const Json list = get_json("/series?limit=1000");
    for (const auto& item : list["items"]) {
      if (item["state"] == state) out.push_back(item["series_uid"].get<std::string>());
    }
    return out;
  }
};

TEST_F(Endpoints, HealthAndSummaryShapes) {
  const Json health = get_json("/health");
  EXPECT_EQ(health["status"], "ok");
  EXPECT_TRUE(health["version"].is_string());
  EXPECT_TRUE(health["uptime_secs"].is_number_integer());

  const Json summary = get_json("/status/summary");
  ASSERT_TRUE(summary["total"].is_number_integer());
  EXPECT_TRUE(summary["errors_24h"].is_number_integer());
  EXPECT_GT(summary["errors_24h"].get<int>(), 0);  // the demo has failures in its recent past
  EXPECT_EQ(summary["is_paused"], false);
  // Every known state, in the order the pages list them, each counted at least once.
  std::vector<std::string> keys;
  int sum = 0;
  // items() yields the members in document order, so keys records the order in which the agent
  // wrote them.
  for (const auto& [state, count] : summary["by_state"].items()) {
    keys.push_back(state);
    ASSERT_TRUE(count.is_number_integer());
    EXPECT_GT(count.get<int>(), 0) << state;
    sum += count.get<int>();
  }
  // Compared as lists and not as sets: a missing, additional or misplaced state fails.
  EXPECT_EQ(keys, std::vector<std::string>(std::begin(kKnownStates), std::end(kKnownStates)));
  // If the counts add up to the total, no series sits in a state that the summary leaves out.
  EXPECT_EQ(sum, summary["total"].get<int>());
  EXPECT_GE(sum, 24);  // dozens
}

TEST_F(Endpoints, SeriesListItemsCarryTheTableFields) {
  const Json list = get_json("/series?limit=200");
  ASSERT_TRUE(list["items"].is_array());
  // Proves that the one page holds the whole list, so what the loop collects speaks for all series
  // of the demo.
  EXPECT_EQ(list["items"].size(), list["total"].get<std::size_t>());
  std::set<std::string> modalities, source_kinds;
  bool accented = false, angle = false, null_patient = false;
  for (const auto& item : list["items"]) {
    ASSERT_TRUE(item["series_uid"].is_string());
    // DICOM limits a UID to 64 characters.
    EXPECT_LE(item["series_uid"].get<std::string>().size(), 64u);
    EXPECT_TRUE(string_or_null(item["modality"]));
    EXPECT_TRUE(string_or_null(item["description"]));
    EXPECT_TRUE(string_or_null(item["patient_name"]));
    EXPECT_TRUE(item["state"].is_string());
    EXPECT_TRUE(item["instance_count"].is_number_integer());
    EXPECT_TRUE(item["updated_at"].is_string());
    // The date YYYY-MM-DD takes up positions 0 to 9, so an ISO 8601 timestamp has its T at 10.
    EXPECT_EQ(item["updated_at"].get<std::string>()[10], 'T');
    ASSERT_TRUE(item["source"].is_string());
    if (item["modality"].is_string()) modalities.insert(item["modality"].get<std::string>());
    // Keeps the part in front of the colon. Without a colon find returns npos and the whole text
    // goes into the set, where the comparison below rejects it.
    source_kinds.insert(item["source"].get<std::string>().substr(0, item["source"].get<std::string>().find(':')));
    const std::string name = item["patient_name"].is_string() ? item["patient_name"].get<std::string>() : "";
    accented |= name.find("ã") != std::string::npos || name.find("é") != std::string::npos ||
                name.find("ú") != std::string::npos || name.find("ô") != std::string::npos;
    angle |= name.find('<') != std::string::npos;
    null_patient |= item["patient_name"].is_null();
  }
  // Equality of sets checks both ways: each of the three occurs at least once, and nothing else
  // does.
  EXPECT_EQ(modalities, (std::set<std::string>{"CT", "MR", "PT"}));
  EXPECT_EQ(source_kinds, (std::set<std::string>{"scp", "watch"}));
  EXPECT_TRUE(accented);
  EXPECT_TRUE(null_patient);
  // The "<" patient shows up in a scenario that draws enough series.
  if (!angle) {
    // Switches the running agent to another scenario, which is why this comes after the checks on
    // the demo's own list.
    post_ok("/sim/scenario", {{"scenario", "busy"}, {"seed", 3}});
    bool found = false;
    const Json busy = get_json("/series?limit=1000");
    for (const auto& item : busy["items"]) {
      found |= item["patient_name"].is_string() &&
               item["patient_name"].get<std::string>().find('<') != std::string::npos;
    }
    EXPECT_TRUE(found);
  }
}

TEST_F(Endpoints, SeriesFilterAndPaging) {
  const Json all = get_json("/series?limit=1000");
  const std::size_t total = all["total"];
  // The state filter keeps exactly that state; an empty one filters nothing.
  const Json failed = get_json("/series?state=UPLOAD_FAILED&limit=200");
  // Without this guard the loop below would pass on an empty list and prove nothing.
  ASSERT_GT(failed["items"].size(), 0u);
  for (const auto& item : failed["items"]) EXPECT_EQ(item["state"], "UPLOAD_FAILED");
  EXPECT_EQ(get_json("/series?state=&limit=200")["total"], total);
  // An unknown state is not an error; it simply matches no series.
  EXPECT_EQ(get_json("/series?state=NO_SUCH_STATE")["items"].size(), 0u);
  // The default limit is 50; pages join up to the whole list in the same order.
  EXPECT_EQ(get_json("/series")["items"].size(), std::min<std::size_t>(50, total));
  Json joined = Json::array();
  // Steps through in sevens: with 24 series the offsets are 0, 7, 14 and 21, and the last page
  // holds 3. An overlap or a gap between pages would make the joined list differ.
  for (std::size_t offset = 0; offset < total; offset += 7) {
    const Json page = get_json("/series?limit=7&offset=" + std::to_string(offset));
    EXPECT_EQ(page["offset"], offset);
    for (const auto& item : page["items"]) joined.push_back(item["series_uid"]);
  }
  Json expected = Json::array();
  for (const auto& item : all["items"]) expected.push_back(item["series_uid"]);
  EXPECT_EQ(joined, expected);
  // An offset beyond the end gives an empty page, not a failure.
  EXPECT_EQ(get_json("/series?offset=100000")["items"].size(), 0u);

  // An empty limit is refused, unlike an empty state, which means no filter.
  for (const char* query : {"limit=abc", "limit=-1", "limit=1.5", "offset=x", "limit="}) {
    auto res = client().Get(std::string("/series?") + query, auth());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400) << query;
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain; charset=utf-8");
  }
}

TEST_F(Endpoints, SeriesDetailHasEveryFieldWithInstancesAndDeliveries) {
  const auto delivered = uids_in("DELIVERED");
  ASSERT_FALSE(delivered.empty());
  const Json d = get_json("/series/" + delivered[0]);
  for (const char* key : {"series_uid", "study_uid", "source", "state"}) EXPECT_TRUE(d[key].is_string()) << key;
  for (const char* key : {"modality", "description", "patient_name", "study_date", "error_message"}) {
    // contains has to come first: operator[] on a const Json must not be used with a key that is
    // absent.
    EXPECT_TRUE(d.contains(key) && string_or_null(d[key])) << key;
  }
  ASSERT_TRUE(d["total_bytes"].is_number_integer());
  ASSERT_TRUE(d["instances"].is_array());
  EXPECT_EQ(d["instances"].size(), d["instance_count"].get<std::size_t>());
  // File sizes are summed in 64 bits, since a series of many images can outgrow an int.
  std::int64_t sum = 0;
  std::set<std::string> sop_uids;
  for (const auto& inst : d["instances"]) {
    EXPECT_TRUE(inst.contains("id"));
    ASSERT_TRUE(inst["sop_uid"].is_string());
    EXPECT_LE(inst["sop_uid"].get<std::string>().size(), 64u);
    sop_uids.insert(inst["sop_uid"].get<std::string>());
    ASSERT_TRUE(inst["file_size"].is_number_integer());
    sum += inst["file_size"].get<std::int64_t>();
    EXPECT_TRUE(inst["ingested_at"].is_string());
  }
  // The set drops repeats, so equal sizes mean that no two instances share a UID.
  EXPECT_EQ(sop_uids.size(), d["instances"].size());
  EXPECT_EQ(sum, d["total_bytes"].get<std::int64_t>());
  ASSERT_FALSE(d["deliveries"].empty());
  for (const auto& del : d["deliveries"]) {
    EXPECT_TRUE(del.contains("id"));
    EXPECT_TRUE(del["delivery_type"].is_string());
    EXPECT_TRUE(del["destination"].is_string());
    EXPECT_TRUE(string_or_null(del["sop_uid"]));
    // A series counts as delivered only when none of its deliveries is open or failed.
    EXPECT_EQ(del["status"], "completed");
    EXPECT_TRUE(del["started_at"].is_string());
  }
  // A failed series says why; an unconfirmed delivery is neither completed nor failed.
  const Json failed = get_json("/series/" + uids_in("DELIVERY_FAILED")[0]);
  EXPECT_TRUE(failed["error_message"].is_string());
  const Json unconfirmed = get_json("/series/" + uids_in("DELIVERED_UNCONFIRMED")[0]);
  std::set<std::string> statuses;
  // Collected into a set because such a series may have deliveries with other statuses as well;
  // one unconfirmed is enough.
  for (const auto& del : unconfirmed["deliveries"]) statuses.insert(del["status"].get<std::string>());
  EXPECT_TRUE(statuses.count("unconfirmed"));

  // A well-formed UID that no series has, so the answer is 404 and not a complaint about the
  // format.
  auto missing = client().Get("/series/1.2.3.4.5", auth());
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(missing->body, "Series not found");
}

TEST_F(Endpoints, PercentEncodedUidsReachTheSeriesUnchanged) {
  // Each one trips a different mistake in decoding: the slash would split the path, the question
  // mark and hash would end it, a lone percent sign could be decoded twice, and the plus must not
  // turn into a space.
  const std::vector<std::string> uids = {"1.2.3/4", "with space?&=#", "100%", "ünïcødé", "a+b"};
  Json items = Json::array();
  // The state must be a failed one, because the retry below is refused for any series that has not
  // failed.
  for (const auto& uid : uids) items.push_back({{"series_uid", uid}, {"state", "UPLOAD_FAILED"}});
  post_ok("/sim/series", {{"items", items}});
  for (const auto& uid : uids) {
    // The slash in 1.2.3/4 has to travel as %2F to stay within one path segment.
    const Json d = get_json("/series/" + encode_segment(uid));
    EXPECT_EQ(d["series_uid"], uid);
    const Json retried = post_ok("/actions/retry/" + encode_segment(uid));
    EXPECT_EQ(retried["series_uid"], uid);
    // A failed upload starts over from DISCOVERED, whereas RetryActions sees a failed processing
    // return to UPLOADED.
    EXPECT_EQ(get_json("/series/" + encode_segment(uid))["state"], "DISCOVERED");
  }
}

TEST_F(Endpoints, DiscoveredItemsIncludeSomeWithMissingValues) {
  const Json reply = get_json("/discovered?limit=100");
  ASSERT_TRUE(reply["items"].is_array());
  ASSERT_GE(reply["items"].size(), 6u);
  // Holds whole JSON values, so the uniqueness check works whatever type the ids have.
  std::set<Json> ids;
  int missing = 0;
  for (const auto& item : reply["items"]) {
    ids.insert(item["id"]);
    EXPECT_TRUE(item["series_uid"].is_string());
    EXPECT_TRUE(item["study_uid"].is_string());
    for (const char* key : {"patient_id", "patient_name", "accession_number", "study_date"}) {
      // A missing value may appear as an absent member or as null, and the pages have to cope with
      // both. The order matters: the member is read only once it is known to exist.
      if (!item.contains(key) || item[key].is_null()) {
        ++missing;
      } else {
        EXPECT_TRUE(item[key].is_string()) << key;
      }
    }
    if (item.contains("updated_at")) {
      EXPECT_TRUE(item["updated_at"].is_string());
    }
  }
  EXPECT_EQ(ids.size(), reply["items"].size());
  EXPECT_GT(missing, 0);
  EXPECT_EQ(get_json("/discovered?limit=2")["items"].size(), 2u);

  const std::string uid = reply["items"][0]["series_uid"];
  // Delivering takes the item off the list, so the same request a second time finds nothing and
  // answers 404.
  EXPECT_EQ(post_ok("/actions/deliver-discovered/" + encode_segment(uid))["ok"], true);
  const Json left = get_json("/discovered");
  for (const auto& item : left["items"]) EXPECT_NE(item["series_uid"], uid);
  auto again = post("/actions/deliver-discovered/" + encode_segment(uid));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 404);
}

TEST_F(Endpoints, RetryActions) {
  int failed_before = 0;
  const Json by_state = get_json("/status/summary")["by_state"];
  for (const auto& [state, count] : by_state.items()) {
    // Matches by part of the name and so adds up the upload, processing and delivery failures.
    if (state.find("FAILED") != std::string::npos) failed_before += count.get<int>();
  }
  ASSERT_GT(failed_before, 0);
  const std::string one = uids_in("PROCESSING_FAILED")[0];
  const Json single = post_ok("/actions/retry/" + one);
  // The upload had already succeeded, so a retry resumes behind it and does not send the series
  // again.
  EXPECT_EQ(single["state"], "UPLOADED");
  EXPECT_TRUE(get_json("/series/" + one)["error_message"].is_null());

  // The series exists but has not failed, hence 409; a UID nobody knows gives 404 below.
  auto not_failed = post("/actions/retry/" + uids_in("DELIVERED")[0]);
  ASSERT_TRUE(not_failed);
  EXPECT_EQ(not_failed->status, 409);
  auto unknown = post("/actions/retry/9.9.9");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);

  // One less than counted at the start, because the single retry above already took one series
  // out: 6 failures would leave 5.
  EXPECT_EQ(post_ok("/actions/retry-failed")["retried_count"], failed_before - 1);
  const Json after = get_json("/status/summary")["by_state"];
  EXPECT_EQ(after["UPLOAD_FAILED"], 0);
  EXPECT_EQ(after["PROCESSING_FAILED"], 0);
  EXPECT_EQ(after["DELIVERY_FAILED"], 0);
  // A second run finds nothing left and reports zero instead of failing.
  EXPECT_EQ(post_ok("/actions/retry-failed")["retried_count"], 0);
}

TEST_F(Endpoints, PauseStopsProgressAndResumeGoesOn) {
  const Json before = get_json("/series?limit=1000");
  EXPECT_EQ(post_ok("/actions/pause")["is_paused"], true);
  EXPECT_EQ(get_json("/status/summary")["is_paused"], true);
  // An hour of simulated time, far more than the pipeline would need to move something.
  post_ok("/sim/advance", {{"seconds", 3600}});
  // Whole items are compared, timestamps included, so even a touched updated_at would show.
  EXPECT_EQ(get_json("/series?limit=1000")["items"], before["items"]);

  EXPECT_EQ(post_ok("/actions/resume")["is_paused"], false);
  // Progress starts again only with the next advance after the resume; the paused hour is not made
  // up for in this check.
  post_ok("/sim/advance", {{"seconds", 600}});
  const Json after = get_json("/status/summary")["by_state"];
  EXPECT_EQ(after["UPLOADING"], 0);  // everything in flight has moved on
  EXPECT_EQ(after["PROCESSING"], 0);
  EXPECT_GT(get_json("/status/summary")["total"].get<int>(), before["total"].get<int>());  // new arrivals
}

TEST_F(Endpoints, RescanAddsSeriesAndPurgeRemovesTheDelivered) {
  const int total = get_json("/status/summary")["total"];
  const int found = post_ok("/actions/rescan")["found"];
  EXPECT_GE(found, 1);
  EXPECT_EQ(get_json("/status/summary")["total"], total + found);
  // The demo begins with 3 series in DISCOVERED, and a rescan adds its finds to them.
  EXPECT_EQ(get_json("/status/summary")["by_state"]["DISCOVERED"].get<int>(), 3 + found);

  // Read after the rescan and right before the purge, so the two numbers describe the same moment.
  const int delivered = get_json("/status/summary")["by_state"]["DELIVERED"];
  ASSERT_GT(delivered, 0);
  EXPECT_EQ(post_ok("/actions/purge-spool")["purged_count"], delivered);
  const Json summary = get_json("/status/summary");
  EXPECT_EQ(summary["by_state"]["DELIVERED"], 0);
  EXPECT_GT(summary["by_state"]["DELIVERED_UNCONFIRMED"], 0);  // not confirmed: kept
  EXPECT_EQ(post_ok("/actions/purge-spool")["purged_count"], 0);
}

TEST_F(Endpoints, DeviceSignInFromStartToLogout) {
  Json status = get_json("/auth/status");
  EXPECT_EQ(status["authenticated"], false);
  for (const char* key : {"email", "hospital_id", "expires_at"}) EXPECT_TRUE(status.contains(key)) << key;

  // Opens the flow but signs nobody in: the status stays PENDING until /sim/approve plays the part
  // of the user who confirms the code in a browser.
  const Json flow = post_ok("/auth/device/start");
  const std::string code = flow["user_code"];
  EXPECT_EQ(code.size(), 9u);
  EXPECT_EQ(flow["verification_uri"], "https://id.velumo.example/realms/velumo/device");
  // The complete address only appends the code as a query, so a user who opens it need not type
  // it.
  EXPECT_EQ(flow["verification_uri_complete"],
            "https://id.velumo.example/realms/velumo/device?user_code=" + code);
  EXPECT_TRUE(flow["expires_in"].is_number_integer());
  EXPECT_TRUE(flow["interval"].is_number_integer());
  EXPECT_EQ(get_json("/auth/device/status")["status"], "PENDING");

  EXPECT_EQ(post_ok("/sim/approve")["status"], "AUTHORIZED");
  EXPECT_EQ(get_json("/auth/device/status")["status"], "AUTHORIZED");
  status = get_json("/auth/status");
  EXPECT_EQ(status["authenticated"], true);
  EXPECT_TRUE(status["email"].is_string());
  EXPECT_TRUE(status["hospital_id"].is_string());
  EXPECT_EQ(status["expires_at"].get<std::string>()[10], 'T');
  // The flow is no longer pending, so there is nothing to approve and the state conflict gives
  // 409.
  auto twice = post("/sim/approve");
  ASSERT_TRUE(twice);
  EXPECT_EQ(twice->status, 409);

  EXPECT_EQ(post_ok("/auth/logout")["ok"], true);
  EXPECT_EQ(get_json("/auth/status")["authenticated"], false);
  EXPECT_TRUE(get_json("/auth/status")["email"].is_null());
  // Signing out must also end the finished flow, or a page polling it would take the user for
  // signed in again.
  EXPECT_NE(get_json("/auth/device/status")["status"], "AUTHORIZED");
}

TEST_F(Endpoints, DeviceFlowIsApprovedAfterADelayOnTheSimulatedClock) {
  post_ok("/auth/device/start");
  // Time moves only as far as the test says, with no real waiting. The flow is still pending after
  // 5 seconds and approved after 5 + 30 = 35, so the delay lies between the two.
  post_ok("/sim/advance", {{"seconds", 5}});
  EXPECT_EQ(get_json("/auth/device/status")["status"], "PENDING");
  post_ok("/sim/advance", {{"seconds", 30}});
  EXPECT_EQ(get_json("/auth/device/status")["status"], "AUTHORIZED");
  EXPECT_EQ(get_json("/auth/status")["authenticated"], true);
}

TEST_F(Endpoints, DeviceFlowRefusesAnUnusableIdentityProviderAddress) {
  Json config = get_json("/config");
  config["auth"]["keycloak_url"] = "";
  // The empty address is stored without complaint; it is the start of the sign-in that refuses it
  // and names the setting.
  post_ok("/config", config);
  auto res = post("/auth/device/start");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 409);
  EXPECT_NE(res->body.find("keycloak_url"), std::string::npos);
  // A realm with URL syntax in it stays one path segment.
  config["auth"]["keycloak_url"] = "https://id.example.org/";
  // The slash, question mark and hash must come out as %2F, %3F and %23. The address set above
  // ends in a slash, which must not be doubled in the result.
  config["auth"]["realm"] = "a/b?c#d";
  post_ok("/config", config);
  EXPECT_EQ(post_ok("/auth/device/start")["verification_uri"],
            "https://id.example.org/realms/a%2Fb%3Fc%23d/device");
}

TEST_F(Endpoints, SignedOutSeriesWaitInAuthRequiredUntilSignIn) {
  // The demo has some waiting series already, so the check below looks for growth and not for a
  // fixed number.
  const int waiting = get_json("/status/summary")["by_state"]["AUTH_REQUIRED"];
  // Long enough for the waiting series to be looked at, short of the first new arrival.
  post_ok("/sim/advance", {{"seconds", 40}});
  const Json summary = get_json("/status/summary")["by_state"];
  // Nobody is signed in, so the discovered series have moved to AUTH_REQUIRED instead of being
  // uploaded.
  EXPECT_EQ(summary["DISCOVERED"], 0);
  EXPECT_GT(summary["AUTH_REQUIRED"].get<int>(), waiting);
  EXPECT_TRUE(get_json("/series/" + uids_in("AUTH_REQUIRED")[0])["error_message"].is_string());

  post_ok("/auth/device/start");
  post_ok("/sim/approve");
  // No time is advanced in between: the approval itself releases the waiting series.
  EXPECT_EQ(get_json("/status/summary")["by_state"]["AUTH_REQUIRED"], 0);
  post_ok("/sim/advance", {{"seconds", 900}});
  // Uploaded, processed and delivered, with the occasional failure along the way.
  EXPECT_GT(get_json("/status/summary")["by_state"]["DELIVERED"].get<int>(), 21);
}

TEST_F(Endpoints, LogTailFollowsTheEvents) {
  const Json tail = get_json("/logs/tail?lines=100");
  // Asserted, not merely expected: the demo has to bring at least 100 lines of history for the
  // checks below to mean something.
  ASSERT_EQ(tail["entries"].size(), 100u);
  const std::set<std::string> levels = {"ERROR", "WARN", "INFO", "DEBUG", "TRACE"};
  std::set<std::string> seen;
  for (const auto& e : tail["entries"]) {
    ASSERT_TRUE(e["timestamp"].is_string());
    EXPECT_EQ(e["timestamp"].get<std::string>()[10], 'T');
    // The level must be one of these five names in exactly this spelling.
    EXPECT_TRUE(levels.count(e["level"].get<std::string>())) << e["level"];
    seen.insert(e["level"].get<std::string>());
    EXPECT_TRUE(e["target"].is_string());
    EXPECT_TRUE(e["message"].is_string());
  }
  EXPECT_TRUE(seen.count("ERROR") && seen.count("WARN") && seen.count("INFO"));
  EXPECT_EQ(get_json("/logs/tail")["entries"].size(), 50u);  // the default
  // Zero is taken literally and does not fall back to the default of 50.
  EXPECT_EQ(get_json("/logs/tail?lines=0")["entries"].size(), 0u);

  post_ok("/actions/pause");
  // With a single line asked for, the tail must hold the newest entry, which is the pause just
  // made.
  const Json last = get_json("/logs/tail?lines=1")["entries"][0];
  EXPECT_EQ(last["level"], "INFO");
  EXPECT_NE(last["message"].get<std::string>().find("paused"), std::string::npos);
}

// Has no SetUp of its own, unlike the other fixtures: each test picks its scenario and must call
// start() before its first request.
class Scenarios : public AgentTest {};

TEST_F(Scenarios, EmptyStartsWithNothing) {
  start(Scenario::empty);
  EXPECT_EQ(get_json("/status/summary")["total"], 0);
  EXPECT_EQ(get_json("/series")["items"].size(), 0u);
  EXPECT_EQ(get_json("/discovered")["items"].size(), 0u);
  EXPECT_EQ(post_ok("/actions/rescan")["found"], 0);
  // An hour brings no arrivals here, while the demo gains new series within ten minutes.
  post_ok("/sim/advance", {{"seconds", 3600}});
  EXPECT_EQ(get_json("/status/summary")["total"], 0);
}

TEST_F(Scenarios, BusyHasMoreThanOnePageOfEverything) {
  start(Scenario::busy);
  const Json summary = get_json("/status/summary");
  EXPECT_GT(summary["total"].get<int>(), 200);
  for (const auto& [state, count] : summary["by_state"].items()) EXPECT_GT(count.get<int>(), 0) << state;
  // The scenario has more than 200 series, so this page comes back full with more behind it.
  EXPECT_EQ(get_json("/series?limit=200")["items"].size(), 200u);
  EXPECT_GT(get_json("/discovered")["total"].get<int>(), 100);
  // Without a limit this list returns 100 items, twice the default of /series.
  EXPECT_EQ(get_json("/discovered")["items"].size(), 100u);
  EXPECT_EQ(get_json("/logs/tail?lines=1000")["entries"].size(), 1000u);
  // This scenario starts out signed in, unlike the demo, which begins signed out.
  EXPECT_EQ(get_json("/auth/status")["authenticated"], true);
}

}  // namespace
}  // namespace velumo::sim::test
