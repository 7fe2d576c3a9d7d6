// The API driven in-process, without sockets: a plain request in, a plain response out. Here
// the configuration store's disk can fail or stall on purpose.
#include <cerrno>
#include <future>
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

}  // namespace
}  // namespace velumo::sim::test
