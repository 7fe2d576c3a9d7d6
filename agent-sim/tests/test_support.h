#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "api.h"
#include "json_util.h"
#include "server.h"
#include "service_config.h"
#include "simulation.h"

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

// A port held by another program, made the way the stand-in makes its own listening socket.
class HeldPort {
 public:
  explicit HeldPort(int port = 0);
  ~HeldPort();
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The agent's API in this process without a server or sockets: requests go straight to
// Api::handle, as the server's adapter hands them over. The configuration is written through
// `writer`, so a test can make the disk fail or stall.
class InProcessApi {
 public:
  static constexpr int kPort = 19499;
  explicit InProcessApi(DocumentWriter writer = write_document_file,
                        Scenario scenario = Scenario::empty);

  // A request with the right Host and token; `headers` are added (and may override neither).
  Response call(const std::string& method, const std::string& target, const std::string& body = "",
                HeaderList headers = {});
  // Same, with a JSON body.
  Response post_json(const std::string& target, const Json& body);

  TempDir dir;
  ConfigStore config;
  Simulation sim;
  const std::string token = std::string(64, 'a');
  Api api;
};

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
