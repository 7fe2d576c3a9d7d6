#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "options.h"

namespace httplib {
class Server;
}

namespace velumo::sim {

class Api;

// Binds `server` to the first port of [first, last] on 127.0.0.1 that no one else holds.
// Returns the port, or -1 when all are taken.
int bind_first_free(httplib::Server& server, int first, int last);

// Runs `server`'s accept loop on a thread of its own and returns that thread once the loop
// answers a request on 127.0.0.1:`port`. A loop that ends at once (no listening socket) or does
// not answer ends the wait with a std::runtime_error, within seconds, instead of leaving the
// caller waiting for ever or reporting a listener that is not there.
std::thread start_listening(httplib::Server& server, int port);

// Makes a listening socket exclusive: the library's default also sets SO_REUSEPORT, which on
// Linux lets a second process bind a port that is in use, so "the first free port" would
// silently share 19400 with another agent.
void exclusive_socket_options(httplib::Server& server);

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

  Options options_;
  std::unique_ptr<Parts> parts_;
  std::string token_;
  std::vector<std::string> notes_;
  int port_ = -1;
  std::thread listener_;
  std::thread ticker_;
  std::mutex stop_mutex_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;
  bool token_written_ = false;
};

}  // namespace velumo::sim
