// The API driven in-process, without sockets: a plain request in, a plain response out. Here
// the configuration store's disk can fail or stall on purpose.
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <atomic>
#include <future>
#include <mutex>
#include <system_error>

#include "test_support.h"

namespace velumo::sim::test {
namespace {

Json parsed(const Response& reply) { return Json::parse(reply.body, nullptr, false); }

TEST(ConfigWrite, AFailedWriteAnswers500AndKeepsTheStoredDocument) {
  bool disk_full = false;
  InProcessApi agent([&](const std::filesystem::path& file, std::string_view text) {
    if (disk_full)
      throw std::system_error(ENOSPC, std::generic_category(), "cannot write " + file.string());
    write_document_file(file, text);
  });
  const Json before = parsed(agent.call("GET", "/config"));
  const std::string on_disk = read_file(agent.config.file());
  Json changed = before;
  changed["behavior"]["poll_interval_secs"] = 45;

  disk_full = true;
  const Response refused = agent.post_json("/config", changed);
  EXPECT_EQ(refused.status, 500);
  EXPECT_EQ(refused.content_type, "text/plain; charset=utf-8");
  EXPECT_EQ(refused.body.rfind("Could not store the configuration: cannot write ", 0), 0u)
      << refused.body;
  EXPECT_NE(refused.body.find("No space left on device"), std::string::npos) << refused.body;
  EXPECT_EQ(parsed(agent.call("GET", "/config")), before);
  EXPECT_EQ(read_file(agent.config.file()), on_disk);
  EXPECT_NE(agent.sim.log().text(1).find("ERROR velumo::config: Could not store"),
            std::string::npos);

  disk_full = false;
  EXPECT_EQ(agent.post_json("/config", changed).status, 200);
  EXPECT_EQ(parsed(agent.call("GET", "/config")), changed);
  EXPECT_EQ(Json::parse(read_file(agent.config.file())), changed);
}

// The real write, failing half-way on the disk (a file size limit stands in for a full disk):
// the reply says so, the old document stays in memory and on disk, and the half-written
// temporary file is gone.
TEST(ConfigWrite, ADiskThatFailsHalfWayLeavesTheOldFileAndNoTemporary) {
  InProcessApi agent;
  const Json before = parsed(agent.call("GET", "/config"));
  const std::string on_disk = read_file(agent.config.file());
  Json changed = before;
  changed["cloud"]["api_base_url"] = "https://" + std::string(4000, 'x') + ".example";

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const Response refused = agent.post_json("/config", changed);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(refused.status, 500);
  EXPECT_NE(refused.body.find("File too large"), std::string::npos) << refused.body;
  EXPECT_EQ(parsed(agent.call("GET", "/config")), before);
  EXPECT_EQ(read_file(agent.config.file()), on_disk);
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(agent.dir.path())) {
    files.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(files, std::vector<std::string>{"config.json"});
}

// A write that takes long (a slow disk, fsync) holds up neither the probe of the dashboard nor
// the readers of the configuration: they see the document as it was until the write is done.
TEST(ConfigWrite, HealthAndReadersDoNotWaitForAStalledWrite) {
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  bool stall = false;
  InProcessApi agent([&](const std::filesystem::path& file, std::string_view text) {
    if (stall) {
      entered.set_value();
      released.wait();
    }
    write_document_file(file, text);
  });
  const Json before = parsed(agent.call("GET", "/config"));
  Json changed = before;
  changed["auth"]["realm"] = "stalled";

  stall = true;
  auto writing =
      std::async(std::launch::async, [&] { return agent.post_json("/config", changed); });
  ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const Response health = agent.call("GET", "/health", "", {});
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(parsed(health)["status"], "ok");
  EXPECT_EQ(parsed(agent.call("GET", "/config")), before);
  EXPECT_EQ(agent.call("GET", "/status/summary").status, 200);

  release.set_value();
  EXPECT_EQ(writing.get().status, 200);
  EXPECT_EQ(parsed(agent.call("GET", "/config")), changed);
}

// A long /sim/advance (a simulated day of a busy world takes a good part of a second) holds the
// time lock throughout. The dashboard's probe, the configuration and its writes do not wait for
// it.
TEST(LongAdvance, HealthAndTheConfigurationDoNotWaitForIt) {
  InProcessApi agent;
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::once_flag let_go_once;
  auto let_go = [&] { std::call_once(let_go_once, [&] { release.set_value(); }); };
  std::atomic<bool> hold{false};
  agent.sim.set_time_hook([&] {
    if (hold.exchange(false)) {
      entered.set_value();
      released.wait();
    }
  });
  Json changed = parsed(agent.call("GET", "/config"));
  changed["auth"]["realm"] = "during-advance";

  hold = true;
  auto advancing =
      std::async(std::launch::async, [&] { return agent.post_json("/sim/advance", {{"seconds", 86400}}); });
  ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // Each request runs on a thread of its own, so a request that waits fails the test instead
  // of hanging it.
  auto answered_while_held = [&](auto request) {
    auto reply = std::async(std::launch::async, request);
    const bool in_time = reply.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!in_time) let_go();
    EXPECT_TRUE(in_time);
    return reply.get();
  };
  const Response health = answered_while_held([&] { return agent.call("GET", "/health"); });
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(parsed(health)["status"], "ok");
  EXPECT_EQ(answered_while_held([&] { return agent.post_json("/config", changed); }).status, 200);
  EXPECT_EQ(parsed(answered_while_held([&] { return agent.call("GET", "/config"); })), changed);

  let_go();
  EXPECT_EQ(advancing.get().status, 200);
  EXPECT_EQ(parsed(agent.call("GET", "/sim/clock"))["sim_time_secs"], 86400);
}

}  // namespace
}  // namespace velumo::sim::test
