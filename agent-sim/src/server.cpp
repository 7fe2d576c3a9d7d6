#include "server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "api.h"
#include "pipeline_rules.h"
#include "token.h"

namespace velumo::sim {

namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr int kWorkerThreads = 24;  // browsers keep several idle keep-alive connections each

std::string status_text(int status) {
  switch (status) {
    case 400: return "Bad request";
    case 404: return "Not found";
    case 405: return "Method not allowed";
    case 413: return "Request body too large (the limit is 1 MiB)";
    case 414: return "Request target too long";
    case 416: return "Range not satisfiable";
    case 500: return "Internal error in the agent";
    default: return "HTTP error " + std::to_string(status);
  }
}

// A request whose body the library reads before calling a handler.
bool carries_body(const httplib::Request& req) {
  if (req.method != "POST" && req.method != "PUT" && req.method != "PATCH" &&
      req.method != "DELETE") {
    return false;
  }
  if (req.has_header("Transfer-Encoding")) return true;
  const std::string length = req.get_header_value("Content-Length");
  return !length.empty() && length != "0";
}

}  // namespace

void exclusive_socket_options(httplib::Server& server) {
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    // SO_REUSEADDR only lets a restarted agent take its port back out of TIME_WAIT.
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
}

std::thread start_listening(httplib::Server& server, int port) {
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::thread loop([&server, ended] {
    server.listen_after_bind();
    ended->store(true);
  });
  auto fail = [&](const std::string& why) {
    server.stop();
    loop.join();
    throw std::runtime_error("the HTTP listener " + why);
  };
  // Nothing stops the loop while this waits, so a loop that has ended has failed (the
  // library's loop without a listening socket returns at once).
  while (!server.is_running() && !ended->load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (ended->load()) fail("stopped at once");
  // A loop that was seen running may still have ended right after: only an answer from the
  // port shows that it serves. Any reply will do; the time-outs keep the wait bounded.
  httplib::Client probe(kLoopback, port);
  probe.set_connection_timeout(2);
  probe.set_read_timeout(5);
  const auto reply = probe.Get("/health");
  if (!reply || ended->load()) {
    fail("does not answer on 127.0.0.1:" + std::to_string(port) +
         (reply ? "" : " (" + httplib::to_string(reply.error()) + ")"));
  }
  return loop;
}

int bind_first_free(httplib::Server& server, int first, int last) {
  for (int port = first; port <= last; ++port) {
    if (server.bind_to_port(kLoopback, port)) return port;
  }
  return -1;
}

struct AgentServer::Parts {
  explicit Parts(const Options& options)
      : config(options.data_dir / "config.json") {}
  ConfigStore config;
  std::unique_ptr<Simulation> sim;
  std::unique_ptr<Api> api;
  httplib::Server http;
};

AgentServer::AgentServer(Options options) : options_(std::move(options)) {}

AgentServer::~AgentServer() { stop(); }

int AgentServer::start() {
  // The library writes with plain send(); a client that hangs up early must cost an error
  // return, not the process.
  std::signal(SIGPIPE, SIG_IGN);
  parts_ = std::make_unique<Parts>(options_);
  try {
    notes_ = parts_->config.load();
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("cannot load the configuration: ") + e.what());
  }
  parts_->sim = std::make_unique<Simulation>(
      parts_->config, Simulation::Settings{options_.scenario, options_.seed, options_.speed, kAgentVersion});
  for (const auto& note : notes_) parts_->sim->log("INFO", kConfig, note);

  token_ = make_token();
  parts_->api = std::make_unique<Api>(*parts_->sim, parts_->config,
                                      OriginPolicy(options_.extra_origins), token_);

  httplib::Server& http = parts_->http;
  exclusive_socket_options(http);
  http.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  http.set_payload_max_length(kMaxBodyBytes);
  http.set_keep_alive_timeout(2);

  Api& api = *parts_->api;
  auto serve = [&api](const httplib::Request& req, httplib::Response& res, std::string body,
                      bool too_large) {
    HttpRequest request{req.method, req.target, {}, std::move(body), too_large};
    for (const auto& [key, value] : req.headers) request.headers.emplace_back(key, value);
    const HttpReply reply = api.handle(request);
    res.status = reply.status;
    for (const auto& [key, value] : reply.headers) res.set_header(key, value);
    if (reply.status != 204) res.set_content(reply.body, reply.content_type);
  };

  // Requests without a body are answered before the library's routing; among other things
  // this spares a body-less POST without Content-Length (as curl -X POST sends it) from the
  // library waiting for a body until the connection closes.
  http.set_pre_routing_handler([serve](const httplib::Request& req, httplib::Response& res) {
    if (carries_body(req)) return httplib::Server::HandlerResponse::Unhandled;
    serve(req, res, std::string(), false);
    return httplib::Server::HandlerResponse::Handled;
  });
  // Requests with a body: read it here, with a cap that also holds for chunked bodies, which
  // the library's own limit does not cover.
  auto with_body = [serve](const httplib::Request& req, httplib::Response& res,
                           const httplib::ContentReader& reader) {
    std::string body;
    bool too_large = false;
    const bool read = reader([&](const char* data, std::size_t length) {
      if (body.size() + length > kMaxBodyBytes) {
        too_large = true;
        return false;
      }
      body.append(data, length);
      return true;
    });
    if (res.status == 413) too_large = true;
    if (!read && !too_large) {
      res.status = 400;
      res.set_content("Malformed request body", "text/plain; charset=utf-8");
      return;
    }
    if (too_large) body.clear();
    serve(req, res, std::move(body), too_large);
  };
  http.Post(".*", with_body);
  http.Put(".*", with_body);
  http.Patch(".*", with_body);
  http.Delete(".*", with_body);

  // Replies the library makes itself (malformed requests and the like) still get a short text
  // and, for an allowed origin, the CORS headers that let the page read it.
  http.set_error_handler(httplib::Server::HandlerWithResponse(
      [&api](const httplib::Request& req, httplib::Response& res) {
    // The agent's own replies always carry "Vary" and are left exactly as made (a test may
    // inject a failure with an empty body on purpose).
    if (res.has_header("Vary")) return httplib::Server::HandlerResponse::Unhandled;
    if (res.body.empty()) res.set_content(status_text(res.status), "text/plain; charset=utf-8");
    std::optional<std::string> origin;
    if (req.has_header("Origin")) origin = req.get_header_value("Origin");
    for (const auto& [key, value] : api.cors_headers(origin)) res.set_header(key, value);
    return httplib::Server::HandlerResponse::Unhandled;
  }));
  http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 500;
    res.set_content(status_text(500), "text/plain; charset=utf-8");
  });

  if (!options_.port) {
    port_ = bind_first_free(http, kFirstPort, kLastPort);
    if (port_ < 0) {
      throw std::runtime_error("no free port from " + std::to_string(kFirstPort) + " to " +
                               std::to_string(kLastPort) + " on 127.0.0.1");
    }
  } else if (*options_.port == 0) {
    port_ = http.bind_to_any_port(kLoopback);
    if (port_ < 0) throw std::runtime_error("cannot bind any port on 127.0.0.1");
  } else {
    port_ = http.bind_to_port(kLoopback, *options_.port) ? *options_.port : -1;
    if (port_ < 0) {
      throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(*options_.port) +
                               " (in use?)");
    }
  }
  api.set_port(port_);

  // The token file is written once the port is ours, so it never names a token that no
  // running agent accepts because binding failed.
  // The token file is written before the port answers, so a client that finds the agent finds
  // its token too, and only once the port is ours, so a failed start never replaces the token
  // of an agent that is running.
  try {
    write_token_file(options_.token_file, token_);
  } catch (const std::exception& e) {
    // The library closes its socket only from a running server.
    try {
      std::thread release = start_listening(http, port_);
      http.stop();
      release.join();
    } catch (const std::exception&) {
      // The loop never ran, so there is nothing to release.
    }
    throw std::runtime_error(std::string("cannot write the token file: ") + e.what());
  }
  token_written_ = true;
  // The library's stop() does nothing until the server runs, so this waits for that: a stop()
  // right after start() cannot leave the listener blocked for ever. A loop that fails at once
  // ends the start with its error; stop() then takes the token file back.
  listener_ = start_listening(http, port_);
  ticker_ = std::thread([this] {
    auto last = std::chrono::steady_clock::now();
    std::unique_lock lock(stop_mutex_);
    while (!stop_cv_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping_; })) {
      const auto now = std::chrono::steady_clock::now();
      parts_->sim->on_wall_time(std::chrono::duration<double>(now - last).count());
      last = now;
    }
  });
  parts_->sim->log("INFO", kService, "IPC interface listening on http://127.0.0.1:" +
                                         std::to_string(port_));
  return port_;
}

void AgentServer::stop() {
  {
    std::scoped_lock lock(stop_mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  stop_cv_.notify_all();
  if (parts_) parts_->http.stop();
  if (listener_.joinable()) listener_.join();
  if (ticker_.joinable()) ticker_.join();
  // A stopped agent's token opens nothing; remove it so that no one waits on a stale file.
  // Only if it is still ours: another agent may have been started with the same file.
  if (token_written_) {
    std::ifstream in(options_.token_file, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (content == token_ + "\n") {
      std::error_code ec;
      std::filesystem::remove(options_.token_file, ec);
    }
  }
}

}  // namespace velumo::sim
