#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "json_util.h"
#include "server.h"

namespace velumo::sim::test {

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);

// Sends raw bytes to 127.0.0.1:port and returns what comes back until the peer closes or
// `timeout_ms` passes without data.
std::string raw_exchange(int port, const std::string& bytes, int timeout_ms = 2000);

// An agent running in this process on a port the system picks, with its clock stopped so
// nothing changes unless a test advances it.
class AgentTest : public ::testing::Test {
 protected:
  void TearDown() override;

  void start(Scenario scenario = Scenario::demo, std::vector<std::string> origins = {},
             double speed = 0, std::uint64_t seed = 7);
  void stop();

  httplib::Client client() const;
  httplib::Headers auth() const { return {{"X-IPC-Token", token}}; }

  // GET with the token; expects 200 and a JSON body.
  Json get_json(const std::string& path) const;
  // POST a JSON body with the token.
  httplib::Result post(const std::string& path, const Json& body = Json::object()) const;
  // POST with the token, expecting 200 and a JSON reply.
  Json post_ok(const std::string& path, const Json& body = Json::object()) const;

  std::filesystem::path config_file() const { return dir.path() / "data" / "config.json"; }
  std::filesystem::path token_file() const { return dir.path() / "run" / "ipc.token"; }

  TempDir dir;
  std::unique_ptr<AgentServer> server;
  int port = 0;
  std::string token;
};

// Percent-encodes a path segment the way the dashboard does (encodeURIComponent).
std::string encode_segment(const std::string& in);

}  // namespace velumo::sim::test
