#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "options.h"

namespace velumo::sim {

// The whole stand-in: configuration, simulation, token and the HTTP server with its threads.
class AgentServer {
 public:
  explicit AgentServer(Options options);
  ~AgentServer();
  AgentServer(const AgentServer&) = delete;
  AgentServer& operator=(const AgentServer&) = delete;

  // Loads the configuration, binds the port, writes the token file, then starts serving and
  // the simulation clock. Returns the port. Throws std::runtime_error with an operator-readable
  // message when any of it fails.
  int start();
  void stop();

  int port() const { return port_; }
  const std::string& token() const { return token_; }
  // Notes from loading the configuration, for the start-up messages.
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  struct Parts;

  // The steps of start(), in order.
  void load_configuration();
  void create_simulation();
  void create_api();
  void bind_port();
  void publish_token();
  void start_serving();

  Options options_;
  std::unique_ptr<Parts> parts_;
  std::string token_;
  std::vector<std::string> notes_;
  int port_ = -1;
  std::thread listener_;
  std::mutex stop_mutex_;
  bool stopping_ = false;
  bool token_written_ = false;
};

}  // namespace velumo::sim
