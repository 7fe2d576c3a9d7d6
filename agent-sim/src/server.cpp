#include "server.h"

#include <httplib.h>

#include <csignal>
#include <stdexcept>

#include "api.h"
#include "defaults.h"
#include "http_adapter.h"
#include "listener.h"
#include "pipeline_rules.h"
#include "sim_clock.h"
#include "token.h"

namespace velumo::sim {

struct AgentServer::Parts {
  explicit Parts(const Options& options) : config(options.data_dir / "config.json") {}
  ConfigStore config;
  std::unique_ptr<Simulation> sim;
  std::unique_ptr<Api> api;
  httplib::Server http;
  std::unique_ptr<Ticker> ticker;
};

AgentServer::AgentServer(Options options) : options_(std::move(options)) {}

AgentServer::~AgentServer() { stop(); }

int AgentServer::start() {
  // The library writes with plain send(); a client that hangs up early must cost an error
  // return, not the process.
  std::signal(SIGPIPE, SIG_IGN);
  parts_ = std::make_unique<Parts>(options_);
  load_configuration();
  create_simulation();
  create_api();
  bind_port();
  publish_token();
  start_serving();
  parts_->sim->log().add("INFO", kService,
                         "IPC interface listening on http://127.0.0.1:" + std::to_string(port_));
  return port_;
}

void AgentServer::load_configuration() {
  try {
    notes_ = parts_->config.load();
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("cannot load the configuration: ") + e.what());
  }
}

void AgentServer::create_simulation() {
  parts_->sim = std::make_unique<Simulation>(
      parts_->config,
      Simulation::Settings{options_.scenario, options_.seed, options_.speed, kAgentVersion});
  for (const auto& note : notes_) parts_->sim->log().add("INFO", kConfig, note);
}

void AgentServer::create_api() {
  token_ = make_token();
  parts_->api = std::make_unique<Api>(*parts_->sim, parts_->config,
                                      OriginPolicy(options_.extra_origins), token_);
  exclusive_socket_options(parts_->http);
  serve_api(parts_->http, *parts_->api);
}

void AgentServer::bind_port() {
  httplib::Server& http = parts_->http;
  if (!options_.port) {
    port_ = bind_first_free(http, kFirstPort, kLastPort);
    if (port_ < 0) {
      throw std::runtime_error("no free port from " + std::to_string(kFirstPort) + " to " +
                               std::to_string(kLastPort) + " on 127.0.0.1");
    }
  } else if (*options_.port == 0) {
    port_ = http.bind_to_any_port("127.0.0.1");
    if (port_ < 0) throw std::runtime_error("cannot bind any port on 127.0.0.1");
  } else {
    port_ = http.bind_to_port("127.0.0.1", *options_.port) ? *options_.port : -1;
    if (port_ < 0) {
      throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(*options_.port) +
                               " (in use?)");
    }
  }
  parts_->api->set_port(port_);
}

// The token file is written before the port answers, so a client that finds the agent finds
// its token too, and only once the port is ours, so a failed start never replaces the token
// of an agent that is running.
void AgentServer::publish_token() {
  try {
    write_token_file(options_.token_file, token_);
  } catch (const std::exception& e) {
    release_bound(parts_->http, port_);
    throw std::runtime_error(std::string("cannot write the token file: ") + e.what());
  }
  token_written_ = true;
}

// The library's stop() does nothing until the server runs, so this waits for that: a stop()
// right after start() cannot leave the listener blocked for ever. A loop that fails at once
// ends the start with its error; stop() then takes the token file back.
void AgentServer::start_serving() {
  listener_ = start_listening(parts_->http, port_);
  Simulation& sim = *parts_->sim;
  parts_->ticker = std::make_unique<Ticker>(
      kTickInterval, [&sim](double wall_seconds) { sim.on_wall_time(wall_seconds); });
  parts_->ticker->start();
}

void AgentServer::stop() {
  {
    std::scoped_lock lock(stop_mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  if (parts_) parts_->http.stop();
  if (listener_.joinable()) listener_.join();
  if (parts_ && parts_->ticker) parts_->ticker->stop();
  // A stopped agent's token opens nothing; remove it so that no one waits on a stale file.
  // Only if it is still ours: another agent may have been started with the same file.
  if (token_written_) remove_token_file_if_ours(options_.token_file, token_);
}

}  // namespace velumo::sim
