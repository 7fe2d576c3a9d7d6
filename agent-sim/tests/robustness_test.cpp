// Malformed input of every kind gets an answer (or a closed connection) and never takes the
// agent down or poisons later replies.
#include "test_support.h"

namespace velumo::sim::test {
namespace {

// Starts a fresh demo agent for each test and builds requests as plain text, so that malformed
// bytes reach the socket exactly as written instead of passing through an HTTP client that could
// refuse or correct them.
class Robustness : public AgentTest {
 protected:
  void SetUp() override { start(); }

  std::string request(const std::string& method, const std::string& target,
                      const std::string& extra_headers = "", const std::string& body = "") const {
    // "Connection: close" lets raw_exchange() end when the server closes rather than after its
    // full timeout. Each line in `extra_headers` must bring its own CRLF, because the next thing
    // appended is the blank line that ends the header block.
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nX-IPC-Token: " + token + "\r\nConnection: close\r\n" + extra_headers + "\r\n" + body;
  }

  std::string json_post(const std::string& target, const std::string& body) const {
    return request("POST", target,
                   "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n",
                   body);
  }

  static int status_of(const std::string& reply) {
    // "HTTP/1.1 404" is 12 characters long with the code at offset 9. Anything shorter or
    // different, including no reply at all, gives 0.
    if (reply.rfind("HTTP/1.1 ", 0) != 0 || reply.size() < 12) return 0;
    return std::stoi(reply.substr(9, 3));
  }
};

TEST_F(Robustness, MalformedRequestsAreAnsweredAndTheAgentCarriesOn) {
  std::string garbage;
  // 7919 leaves 239 modulo 256, an odd step, so the bytes run 0, 239, 222 and so on through all
  // 256 values before repeating, 16 times in 4096. The garbage is the same in each run.
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) % 256);
  struct Case {
    std::string name, bytes;
    int status;  // 0: any reply or none, as long as the agent survives
  };
  // All cases go to the same agent in turn, so lasting damage from one shows up in the next.
  // Well-formed escapes that name no series expect 404, while broken escapes expect 400.
  const std::vector<Case> cases = {
      {"binary garbage", garbage, 0},
      {"empty request line", "\r\n\r\n", 0},
      {"no version", "GET /health\r\n\r\n", 0},
      {"unknown method", request("BREW", "/health"), 0},
      {"header without colon", "GET /health HTTP/1.1\r\nHost 127.0.0.1\r\n\r\n", 0},
      {"target too long", request("GET", "/series/" + std::string(20000, 'a')), 0},
      {"absolute target", request("GET", "http://127.0.0.1/health"), 400},
      {"truncated percent escape", request("GET", "/series/%"), 400},
      {"bad percent escape", request("GET", "/series/%ZZ"), 400},
      {"bad escape in query", request("GET", "/series?limit=%G0"), 400},
      {"invalid UTF-8 uid", request("GET", "/series/%FF%FE%00x"), 404},
      {"NUL in query", request("GET", "/logs/tail?lines=1%00"), 400},
      {"huge limit", request("GET", "/series?limit=99999999999999999999999"), 400},
      {"negative lines", request("GET", "/logs/tail?lines=-5"), 400},
      {"body shorter than its length",
       request("POST", "/config", "Content-Type: application/json\r\nContent-Length: 500\r\n", "{\"a\":"), 0},
      {"broken chunked body",
       request("POST", "/config", "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n",
               "zz\r\nhello\r\n0\r\n\r\n"),
       400},
      {"invalid UTF-8 in a JSON string",
       json_post("/sim/logs", "{\"entries\":[{\"level\":\"INFO\",\"message\":\"\xc3\x28\"}]}"), 400},
      {"deep nesting", json_post("/sim/series", std::string(100000, '[') + std::string(100000, ']')), 400},
      {"JSON that is not an object", json_post("/sim/auth", "[true]"), 400},
      {"oversized header block",
       request("GET", "/health", "X-Filler: " + std::string(70000, 'x') + "\r\n"), 0},
  };
  for (const auto& c : cases) {
    // Some cases never complete a request: the short body announces 500 bytes and sends 5. The
    // 1500 ms limit on silence keeps such a case from blocking the test.
    const std::string reply = raw_exchange(port, c.bytes, 1500);
    if (c.status != 0) {
      EXPECT_EQ(status_of(reply), c.status) << c.name << "\n" << reply.substr(0, 300);
    }
    // /health is asked without a token and through a new client, so the check does not depend on
    // the connection just abused.
    auto health = client().Get("/health");
    ASSERT_TRUE(health) << "agent gone after: " << c.name;
    EXPECT_EQ(health->status, 200) << c.name;
  }
  // An invalid UTF-8 uid or log text reached the log; the log must still serialise.
  auto tail = client().Get("/logs/tail?lines=1000", auth());
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->status, 200);
  // With exceptions turned off, a parse error yields a discarded value instead of throwing.
  EXPECT_FALSE(Json::parse(tail->body, nullptr, false).is_discarded());
}

TEST_F(Robustness, InvalidUtf8FromThePathNeverBreaksLaterReplies) {
  // Percent-decoded bytes may be anything; a series placed under such a uid must still be
  // listed as valid JSON.
  const std::string reply = raw_exchange(
      port, request("POST", "/actions/retry/%C3%28", "Content-Length: 0\r\n"), 1500);
  EXPECT_EQ(status_of(reply), 404);
  const Json origins_log = get_json("/logs/tail?lines=5");
  EXPECT_FALSE(origins_log.is_discarded());
  // This time the invalid bytes arrive in a header. The refusal must work, and the log is read
  // once more afterwards.
  auto refused = client().Get("/health", {{"Origin", "http://\xff\xfe.example"}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  EXPECT_FALSE(get_json("/logs/tail?lines=5").is_discarded());
}

TEST_F(Robustness, BodylessPostWithoutContentLengthIsAnsweredAtOnce) {
  // curl -X POST sends no Content-Length; such a request has no body and must not hang.
  const auto t0 = std::chrono::steady_clock::now();
  const std::string reply = raw_exchange(port, request("POST", "/actions/pause"), 3000);
  EXPECT_EQ(status_of(reply), 200) << reply;
  // raw_exchange() returns early only if the server closes, so the bound covers both the answer
  // and the close. A server waiting for a body would use up the 3000 ms of silence.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));
  EXPECT_EQ(get_json("/status/summary")["is_paused"], true);
}

TEST_F(Robustness, ManyConcurrentClientsAllGetAnswers) {
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int t = 0; t < 16; ++t) {
    // `t` is captured by value because the loop goes on changing it while the threads run. Each
    // thread has a client of its own, and only the atomic counter is written by several.
    threads.emplace_back([&, t] {
      httplib::Client c("127.0.0.1", port);
      for (int i = 0; i < 20; ++i) {
        // Adding `t` shifts the pattern between threads, so rescans overlap with reads. Thread 0
        // sends rescan, series, summary, rescan and so on.
        auto res = (i + t) % 3 == 0 ? c.Post("/actions/rescan", auth(), "", "")
                                    : c.Get(i % 2 ? "/series?limit=200" : "/status/summary", auth());
        if (res && res->status == 200) ++ok;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(ok.load(), 16 * 20);
  // Compared after the join, when no other client is left to change the state between the two
  // requests.
  EXPECT_EQ(get_json("/status/summary")["total"], get_json("/series?limit=1000")["total"]);
}

}  // namespace
}  // namespace velumo::sim::test
