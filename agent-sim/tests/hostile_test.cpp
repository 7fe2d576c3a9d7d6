// The hostile mode: each fault spoils the replies it should, in the way it should, is switched
// at run time, and a paced reply neither holds the agent nor outlives its client.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "defaults.h"
#include "hostile_mode.h"
#include "test_support.h"

namespace velumo::sim::test {
namespace {

Json parsed(const Response& reply) { return Json::parse(reply.body, nullptr, false); }

// A reply like the agent's lists: nested objects and arrays, every kind of value.
const std::string kReply = R"({"items":[{"series_uid":"1.2.3","id":7,"instance_count":12,
  "error_message":null,"held":false,"deliveries":[{"status":"completed"}]},
  {"series_uid":"1.2.4","id":8,"instance_count":3,"error_message":"x","held":true,
  "deliveries":[]}],"total":2,"state":"UPLOADING"})";

bool same_kind(const Json& a, const Json& b) {
  return a.type() == b.type() || (a.is_number() && b.is_number());
}

// True when no value anywhere in `after` is of the kind of the value at the same place in
// `before`; containers are matched by position (an object's members in order).
bool every_type_changed(const Json& before, const Json& after) {
  if (same_kind(before, after)) return false;
  if (!before.is_structured()) return true;
  if (before.size() != after.size()) return false;
  auto a = after.begin();
  for (auto b = before.begin(); b != before.end(); ++b, ++a) {
    if (!every_type_changed(*b, *a)) return false;
  }
  return true;
}

// The same, for containers that keep their kind: only the values that are not containers.
bool every_value_changed(const Json& before, const Json& after) {
  if (before.is_structured()) {
    if (before.type() != after.type() || before.size() != after.size()) return false;
    auto a = after.begin();
    for (auto b = before.begin(); b != before.end(); ++b, ++a) {
      if (!every_value_changed(*b, *a)) return false;
    }
    return true;
  }
  return every_type_changed(before, after);
}

TEST(HostileReplies, EachFaultSpoilsAJsonReplyItsWay) {
  const Json original = Json::parse(kReply);

  const std::string huge = hostile::huge(kReply, kHostileReplyBytes);
  EXPECT_GE(huge.size(), kHostileReplyBytes - 100);
  EXPECT_LE(huge.size(), kHostileReplyBytes + kReply.size());
  const Json grown = Json::parse(huge);
  EXPECT_EQ(grown["items"][0]["series_uid"].get<std::string>().rfind("1.2.3", 0), 0u);
  EXPECT_EQ(grown["total"], 2);
  // A reply without texts still gets its size.
  EXPECT_GE(hostile::huge(R"({"ok":true,"n":1})", 1 << 20).size(), 1u << 20);

  const Json many = Json::parse(hostile::many(kReply, kHostileListItems));
  ASSERT_EQ(many["items"].size(), kHostileListItems);
  std::set<std::string> uids;
  std::set<std::int64_t> ids;
  for (const auto& item : many["items"]) {
    uids.insert(item["series_uid"].get<std::string>());
    ids.insert(item["id"].get<std::int64_t>());
  }
  EXPECT_EQ(uids.size(), kHostileListItems);
  EXPECT_EQ(ids.size(), kHostileListItems);
  EXPECT_EQ(many["items"][0], original["items"][0]);

  // Two invalid sequences in each of the five texts; a strict parser refuses the reply.
  const std::string bad = hostile::bad_utf8(kReply);
  std::size_t invalid = 0;
  for (auto at = bad.find("\x80\xff\xc3"); at != std::string::npos;
       at = bad.find("\x80\xff\xc3", at + 1)) {
    ++invalid;
  }
  EXPECT_EQ(invalid, 10u);
  EXPECT_TRUE(Json::parse(bad, nullptr, false).is_discarded());

  const std::string deep = hostile::deep(kReply, kHostileNesting);
  EXPECT_EQ(deep.rfind("{\"items\":[[[[", 0), 0u);
  EXPECT_NE(deep.find("\"total\":[[["), std::string::npos);
  EXPECT_FALSE(nesting_within(deep, static_cast<int>(kHostileNesting)));
  EXPECT_TRUE(nesting_within(deep, static_cast<int>(kHostileNesting) + 1));

  // The reply stays an object; every member in it changes kind, at every level.
  const Json swapped = Json::parse(hostile::wrong_types(kReply, false));
  ASSERT_TRUE(swapped.is_object());
  for (const auto& [key, member] : original.items()) {
    EXPECT_TRUE(every_type_changed(member, swapped[key])) << key;
  }
  const Json kept = Json::parse(hostile::wrong_types(kReply, true));
  EXPECT_TRUE(kept["items"].is_array());
  EXPECT_TRUE(kept["items"][0].is_object());
  EXPECT_TRUE(every_value_changed(original, kept));
}

class Hostile : public ::testing::Test {
 protected:
  InProcessApi agent{write_document_file, Scenario::demo};

  Response set(const Json& fault) { return agent.post_json("/sim/hostile", {{"fault", fault}}); }
};

TEST_F(Hostile, IsSwitchedAtRunTimeAndSpoilsEverythingOutsideTheControls) {
  const Response normal = agent.call("GET", "/series?limit=5");
  ASSERT_EQ(parsed(agent.call("GET", "/sim/hostile")), Json({{"fault", "none"}}));

  ASSERT_EQ(set("many").status, 200);
  EXPECT_EQ(parsed(agent.call("GET", "/sim/hostile")), Json({{"fault", "many"}}));
  EXPECT_EQ(parsed(agent.call("GET", "/series?limit=5"))["items"].size(), kHostileListItems);
  EXPECT_EQ(parsed(agent.call("GET", "/logs/tail?lines=3"))["entries"].size(), kHostileListItems);
  // /health is spoilt too: the probe and the header must survive it.
  EXPECT_EQ(set("deep").status, 200);
  EXPECT_TRUE(agent.call("GET", "/health").body.starts_with("{\"status\":[[[["));
  // The controls, preflights and refusals before routing are not.
  EXPECT_FALSE(parsed(agent.call("GET", "/sim/clock")).is_discarded());
  EXPECT_EQ(agent.call("OPTIONS", "/series", "",
                       {{"Origin", "velumo://localhost"}, {"Access-Control-Request-Method", "GET"}})
                .status,
            204);
  EXPECT_EQ(agent.call("GET", "/series", "", {{"Origin", "http://evil.example"}}).body,
            "Refused: origin not allowed");

  EXPECT_EQ(set("slow").status, 200);
  EXPECT_EQ(agent.call("GET", "/status/summary").pace, Pace::late);
  EXPECT_EQ(set("endless").status, 200);
  EXPECT_EQ(agent.call("POST", "/actions/pause").pace, Pace::endless);

  // Behaving again: at once, the same replies as before.
  EXPECT_EQ(set(nullptr).status, 200);
  const Response again = agent.call("GET", "/series?limit=5");
  EXPECT_EQ(again.body, normal.body);
  EXPECT_EQ(again.pace, Pace::at_once);

  for (const Json& bad : {Json("rude"), Json(3), Json::object()}) {
    const Response refused = set(bad);
    EXPECT_EQ(refused.status, 400);
    EXPECT_NE(refused.body.find("\"wrong_types\""), std::string::npos) << refused.body;
  }
  EXPECT_EQ(parsed(agent.call("GET", "/sim/hostile")), Json({{"fault", "none"}}));
}

TEST_F(Hostile, MixTakesEveryFaultInTurn) {
  ASSERT_EQ(set("mix").status, 200);
  std::vector<std::string> seen;
  for (int i = 0; i < 7; ++i) {
    const Response reply = agent.call("GET", "/series?limit=2");
    // The deep reply is told by its text: parsing its 10 000 levels would overflow the stack of
    // a sanitizer build, whose frames are larger.
    const bool deep = reply.body.starts_with("{\"items\":[[[[");
    const Json j = deep ? Json(nullptr) : parsed(reply);
    if (reply.pace == Pace::late) {
      seen.push_back("slow");
    } else if (reply.pace == Pace::endless) {
      seen.push_back("endless");
    } else if (reply.body.size() >= kHostileReplyBytes - 100) {
      seen.push_back("huge");
    } else if (deep) {
      seen.push_back("deep");
    } else if (!j.is_discarded() && j["items"].size() == kHostileListItems) {
      seen.push_back("many");
    } else if (reply.body.find("\x80\xff\xc3") != std::string::npos) {
      seen.push_back("bad_utf8");
    } else if (!j.is_discarded() && j["items"].is_object()) {
      seen.push_back("wrong_types");
    } else {
      seen.push_back("?");
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"huge", "many", "slow", "endless", "bad_utf8", "deep",
                                            "wrong_types"}));
}

// Over real HTTP: a paced reply goes out as it should, ends when the mode is switched off, and
// one whose client gave up frees its worker.
class HostileServer : public AgentTest {
 protected:
  void SetUp() override { start(); }

  void set(const char* fault) {
    const auto res = post("/sim/hostile", {{"fault", fault}});
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
  }

  // Sends a request and returns what arrives first (waiting up to 10 s for it), then hangs up
  // without reading the rest.
  std::string first_bytes(const std::string& bytes) const {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string out;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size())) {
      pollfd p{fd, POLLIN, 0};
      char buf[4096];
      if (::poll(&p, 1, 10000) > 0) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n > 0) out.assign(buf, static_cast<std::size_t>(n));
      }
    }
    ::close(fd);
    return out;
  }

  std::string request(const std::string& target) const {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nX-IPC-Token: " + token + "\r\nConnection: close\r\n\r\n";
  }
};

TEST_F(HostileServer, AnEndlessReplyStaysOpenUntilTheModeIsSwitchedOff) {
  const std::string full = client().Get("/status/summary", auth())->body;
  set("endless");
  auto pending = std::async(std::launch::async, [&] {
    // Returns once the connection closes (or after 20 s without a byte).
    return raw_exchange(port, request("/status/summary"), 20000);
  });
  EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(2500)), std::future_status::timeout);
  // Meanwhile the agent answers others.
  auto clock = client().Get("/sim/clock", auth());
  ASSERT_TRUE(clock);
  EXPECT_EQ(clock->status, 200);

  set("none");
  ASSERT_EQ(pending.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  const std::string reply = pending.get();
  EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply.substr(0, 200);
  EXPECT_NE(reply.find("Transfer-Encoding: chunked"), std::string::npos);
  // Half the body went out, then blanks; the last chunk never came.
  EXPECT_NE(reply.find(full.substr(0, full.size() / 2)), std::string::npos);
  EXPECT_EQ(reply.find(full), std::string::npos);
  EXPECT_EQ(reply.find("\r\n0\r\n\r\n"), std::string::npos);
}

TEST_F(HostileServer, ASlowReplyComesWholeAndAtOnceWhenTheModeIsSwitchedOff) {
  const Json full = get_json("/status/summary");
  set("slow");
  auto pending = std::async(std::launch::async, [&] { return client().Get("/status/summary", auth()); });
  EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(2500)), std::future_status::timeout);
  set("none");
  ASSERT_EQ(pending.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  const auto reply = pending.get();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(Json::parse(reply->body), full);  // the blanks before it are allowed
}

TEST_F(HostileServer, RepliesWhoseClientsGaveUpFreeTheirWorkers) {
  set("endless");
  // More abandoned endless replies than there are workers: each client reads the start of its
  // reply, then hangs up.
  for (int i = 0; i < kWorkerThreads + 8; ++i) {
    const std::string start = first_bytes(request("/status/summary"));
    ASSERT_EQ(start.rfind("HTTP/1.1 200", 0), 0u) << "request " << i << ": " << start;
  }
  // Had they kept their workers, this would wait for ever.
  httplib::Client c = client();
  c.set_read_timeout(15);
  const auto clock = c.Get("/sim/clock", auth());
  ASSERT_TRUE(clock);
  EXPECT_EQ(clock->status, 200);
}

}  // namespace
}  // namespace velumo::sim::test
