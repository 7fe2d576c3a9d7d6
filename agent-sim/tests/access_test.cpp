// Who may talk to the agent: the token, the Host header, the page's origins and CORS.
#include "test_support.h"

namespace velumo::sim::test {
namespace {

// Starts a demo agent for each test and hands it one extra page origin. The other origins that the
// preflight test expects to be accepted are not passed here, so the agent must know them by
// itself.
class Access : public AgentTest {
 protected:
  void SetUp() override { start(Scenario::demo, {"http://127.0.0.1:5173"}); }
};

TEST_F(Access, HealthNeedsNoTokenEveryOtherEndpointDoes) {
  auto res = client().Get("/health");
  // The client's result is false when no response arrived at all. The assertion has to come before
  // any res->, which would otherwise dereference nothing.
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);

  const std::vector<std::pair<std::string, std::string>> endpoints = {
      {"GET", "/status/summary"}, {"GET", "/series"},          {"GET", "/discovered"},
      {"GET", "/auth/status"},    {"GET", "/logs/tail"},       {"GET", "/config"},
      {"POST", "/actions/pause"}, {"POST", "/sim/approve"},    {"POST", "/diagnostics/export"},
      {"GET", "/no/such/path"},
  };
  // The optional separates a missing header (nullopt) from one sent empty. The rest are near
  // misses: 63 digits, 65 digits, and the right length with wrong digits. The upper-case variant
  // is a wrong token only because 64 random hex digits practically always include a letter.
  const std::vector<std::optional<std::string>> bad_tokens = {
      std::nullopt, "", token.substr(0, 63), token + "0", std::string(64, '0'),
      // Same digits in upper case: the token is compared exactly.
      [&] { std::string t = token; for (auto& c : t) c = static_cast<char>(std::toupper(c)); return t; }(),
  };
  // Ten paths times six bad tokens. The unknown path must answer 401 as well, not 404, so the
  // token check comes before the lookup and a caller without a token does not learn which paths
  // exist.
  for (const auto& [method, path] : endpoints) {
    for (const auto& bad : bad_tokens) {
      httplib::Headers headers;
      if (bad) headers.emplace("X-IPC-Token", *bad);
      auto r = method == "GET" ? client().Get(path, headers) : client().Post(path, headers, "", "");
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, 401) << method << " " << path;
      EXPECT_EQ(r->get_header_value("Content-Type"), "text/plain; charset=utf-8");
      EXPECT_FALSE(r->body.empty());
    }
  }
  // Nothing was done by the refused POSTs.
  EXPECT_EQ(get_json("/status/summary")["is_paused"], false);
  // The same endpoint with the right token, which shows that the 401 answers above came from the
  // token alone.
  auto ok = client().Get("/status/summary", auth());
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
}

TEST_F(Access, PreflightIsAnsweredForEachAllowedOrigin) {
  for (const char* origin : {"velumo://localhost", "http://127.0.0.1:1420", "http://localhost:1420",
                             "http://127.0.0.1:5173"}) {
    // Browsers send a preflight without the page's custom header values, so this request carries
    // no token and must still succeed.
    auto res = client().Options("/config", {{"Origin", origin},
                                            {"Access-Control-Request-Method", "POST"},
                                            {"Access-Control-Request-Headers", "content-type,x-ipc-token"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 204) << origin;
    EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), origin);
    EXPECT_EQ(res->get_header_value("Access-Control-Allow-Methods"), "GET, POST");
    EXPECT_EQ(res->get_header_value("Access-Control-Allow-Headers"), "Content-Type, X-IPC-Token");
    // The allowed origin in the reply changes with the request, so a cache has to keep the answers
    // apart by Origin.
    EXPECT_EQ(res->get_header_value("Vary"), "Origin");
    EXPECT_TRUE(res->body.empty());
  }
}

TEST_F(Access, ActualRequestsCarryTheOriginAlsoOnFailuresSoThePageCanReadTheText) {
  auto ok = client().Get("/series", {{"Origin", "velumo://localhost"}, {"X-IPC-Token", token}});
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->get_header_value("Access-Control-Allow-Origin"), "velumo://localhost");

  // No token here. Without the CORS header on the 401 the browser would hide the reply from the
  // page, which could then not tell a refusal from a dead agent.
  auto refused = client().Get("/series", {{"Origin", "http://localhost:1420"}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
  EXPECT_EQ(refused->get_header_value("Access-Control-Allow-Origin"), "http://localhost:1420");

  auto missing = client().Get("/series/no-such-uid", {{"Origin", "http://127.0.0.1:1420"}, {"X-IPC-Token", token}});
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(missing->body, "Series not found");
  EXPECT_EQ(missing->get_header_value("Access-Control-Allow-Origin"), "http://127.0.0.1:1420");
}

TEST_F(Access, AnyOtherOriginIsRefusedWithoutCorsHeadersAndChangesNothing) {
  // The last two differ from an allowed origin in one part only: 1421 in the port, https in the
  // scheme. Origins therefore have to match as a whole. Browsers send "null" for pages without a
  // usable origin, such as sandboxed frames.
  for (const char* origin : {"http://evil.example", "null", "http://127.0.0.1:1421", "https://localhost:1420"}) {
    auto preflight = client().Options("/actions/pause", {{"Origin", origin},
                                                         {"Access-Control-Request-Method", "POST"}});
    ASSERT_TRUE(preflight);
    EXPECT_EQ(preflight->status, 403) << origin;
    EXPECT_FALSE(preflight->has_header("Access-Control-Allow-Origin"));

    // A simple cross-site POST is sent without a preflight; even with a leaked token it must
    // not act.
    auto simple = client().Post("/actions/pause", {{"Origin", origin}, {"X-IPC-Token", token}}, "", "text/plain");
    ASSERT_TRUE(simple);
    EXPECT_EQ(simple->status, 403);
    EXPECT_FALSE(simple->has_header("Access-Control-Allow-Origin"));
    EXPECT_EQ(simple->body, "Refused: origin not allowed");
  }
  // Asked once after the loop: had one of the four POSTs with a valid token acted, the agent would
  // now be paused.
  EXPECT_EQ(get_json("/status/summary")["is_paused"], false);
}

TEST_F(Access, HostHeaderMustNameTheLoopbackListener) {
  const std::string p = std::to_string(port);
  // Host names are case-insensitive, so LOCALHOST must pass too.
  for (const std::string& host : std::vector<std::string>{"127.0.0.1:" + p, "localhost:" + p, "LOCALHOST:" + p}) {
    auto res = client().Get("/health", {{"Host", host}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << host;
  }
  // A page on a rebound DNS name reaches 127.0.0.1 with its own name in Host.
  for (const std::string& host : std::vector<std::string>{"evil.example:" + p, "127.0.0.1",
                                                         "127.0.0.1:" + std::to_string(port + 1), "0.0.0.0:" + p}) {
    auto res = client().Get("/status/summary", {{"Host", host}, {"X-IPC-Token", token}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403) << host;
    EXPECT_NE(res->body.find("Host"), std::string::npos);
  }
  // HTTP/1.0 allows a request without Host, but the client library adds the header itself, so this
  // one is written to the socket by hand.
  const std::string reply = raw_exchange(port, "GET /health HTTP/1.0\r\n\r\n");
  // rfind with position 0 can match only at the very start, which makes this a "starts with" test.
  EXPECT_EQ(reply.rfind("HTTP/1.1 403", 0), 0u) << reply;
}

TEST_F(Access, UnknownPathsAndWrongMethodsAnswerInPlainText) {
  struct Case {
    std::string method, path;
    int status;
    std::string allow;
  };
  // A path the agent does not know gives 404 and no Allow; a known path with the wrong method
  // gives 405 and lists the methods it takes. A trailing slash makes a different path, so /health/
  // and /series/ are unknown.
  const std::vector<Case> cases = {
      {"GET", "/nope", 404, ""},
      {"GET", "/series/", 404, ""},
      {"GET", "/health/", 404, ""},
      {"POST", "/health", 405, "GET"},
      {"GET", "/actions/pause", 405, "POST"},
      {"PUT", "/config", 405, "GET, POST"},
      {"DELETE", "/series/1.2.3", 405, "GET"},
      {"POST", "/series", 405, "GET"},
  };
  for (const auto& c : cases) {
    httplib::Request req;
    req.method = c.method;
    req.path = c.path;
    req.headers = auth();
    if (c.method == "PUT") req.body = "{}";
    auto res = client().send(req);
    ASSERT_TRUE(res) << c.method << " " << c.path;
    EXPECT_EQ(res->status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_FALSE(res->body.empty());
    // A missing header reads as an empty string, so the 404 cases also check that no method is
    // offered.
    EXPECT_EQ(res->get_header_value("Allow"), c.allow);
  }
}

}  // namespace
}  // namespace velumo::sim::test
