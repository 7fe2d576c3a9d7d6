#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diagnostics.h"
#include "json_util.h"
#include "origin_policy.h"
#include "request_target.h"
#include "service_config.h"
#include "simulation.h"

namespace velumo::sim {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;
  std::string target;  // raw, as on the request line
  HeaderList headers;
  std::string body;
  bool body_too_large = false;

  // First header of that name, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
};

struct HttpReply {
  int status = 200;
  std::string content_type;
  std::string body;
  HeaderList headers;
};

// The largest request body accepted; a configuration document is a few kilobytes.
inline constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

// The agent's HTTP interface, independent of the server library: checks the Host header, the
// origin and the token, answers CORS preflights, routes to the endpoints and the /sim/...
// controls, and turns every failure into a short plain-text reply.
class Api {
 public:
  Api(Simulation& sim, ConfigStore& config, OriginPolicy origins, std::string token);

  void set_port(int port) { port_ = port; }
  // Replaces how the diagnostics export packs its files (tests make it fail); set it before
  // serving.
  void set_archive_builder(ArchiveBuilder builder) { archive_builder_ = std::move(builder); }
  HttpReply handle(const HttpRequest& request);

  // CORS headers for a reply to a request from `origin` (none for a refused origin); used
  // for the replies the server library makes itself (malformed requests, oversized bodies).
  HeaderList cors_headers(const std::optional<std::string>& origin) const;

 private:
  struct Call;
  struct Fault {
    std::optional<std::string> method;
    std::string path;
    std::optional<int> status;
    std::string body;
    std::string content_type;
    int delay_ms = 0;
    std::optional<int> times;
  };
  using Handler = HttpReply (Api::*)(const Call&);
  struct Route {
    std::string_view method;
    std::vector<std::string_view> pattern;  // "*" stands for one non-empty segment
    Handler handler;
  };

  HttpReply dispatch(const HttpRequest& request);
  std::optional<HttpReply> injected_fault(const HttpRequest& request, const RequestTarget& target);

  // Endpoints of the agent
  HttpReply get_health(const Call&);
  HttpReply get_summary(const Call&);
  HttpReply get_series(const Call&);
  HttpReply get_series_detail(const Call&);
  HttpReply get_discovered(const Call&);
  HttpReply post_deliver_discovered(const Call&);
  HttpReply post_retry_failed(const Call&);
  HttpReply post_retry(const Call&);
  HttpReply post_pause(const Call&);
  HttpReply post_resume(const Call&);
  HttpReply post_rescan(const Call&);
  HttpReply post_purge(const Call&);
  HttpReply get_auth_status(const Call&);
  HttpReply post_device_start(const Call&);
  HttpReply get_device_status(const Call&);
  HttpReply post_logout(const Call&);
  HttpReply get_logs(const Call&);
  HttpReply get_config(const Call&);
  HttpReply post_config(const Call&);
  HttpReply post_export(const Call&);
  // Controls for tests and demos
  HttpReply post_sim_approve(const Call&);
  HttpReply get_sim_clock(const Call&);
  HttpReply post_sim_clock(const Call&);
  HttpReply post_sim_advance(const Call&);
  HttpReply post_sim_series(const Call&);
  HttpReply post_sim_discovered(const Call&);
  HttpReply post_sim_auth(const Call&);
  HttpReply post_sim_logs(const Call&);
  HttpReply post_sim_version(const Call&);
  HttpReply post_sim_faults(const Call&);
  HttpReply post_sim_scenario(const Call&);

  static const std::vector<Route>& routes();

  Simulation& sim_;
  ConfigStore& config_;
  OriginPolicy origins_;
  std::string token_;
  std::atomic<int> port_{0};
  ArchiveBuilder archive_builder_ = build_zip;
  std::mutex faults_mutex_;
  std::vector<Fault> faults_;
};

}  // namespace velumo::sim
