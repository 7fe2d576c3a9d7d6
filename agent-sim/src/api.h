#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "diagnostics.h"
#include "fault_rules.h"
#include "handlers.h"
#include "http_types.h"
#include "origin_policy.h"
#include "router.h"
#include "service_config.h"
#include "simulation.h"

namespace velumo::sim {

// The agent's HTTP interface, independent of any server library: a plain Request in, a plain
// Response out. It checks the Host header, the origin and the token, answers CORS preflights,
// applies injected faults, routes to the endpoints, and turns every failure into a short
// plain-text reply. Thread-safe.
class Api {
 public:
  Api(Simulation& sim, ConfigStore& config, OriginPolicy origins, std::string token);
  Api(const Api&) = delete;
  Api& operator=(const Api&) = delete;

  // The port the Host header must name.
  void set_port(int port) { port_ = port; }
  // Replaces how the diagnostics export packs its files (tests make it fail); set it before
  // serving.
  void set_archive_builder(ArchiveBuilder builder) { archive_ = std::move(builder); }
  // The injected faults, for a fuzzer to stop their delays.
  FaultRules& faults() { return faults_; }

  // Never throws: a failure inside becomes a 500 reply.
  Response handle(const Request& request);

  // CORS headers for a reply to a request from `origin` (only Vary for a refused origin); also
  // for the replies the server library makes itself (malformed requests, oversized bodies).
  HeaderList cors_headers(const std::optional<std::string>& origin) const;

 private:
  Response dispatch(const Request& request);
  std::optional<Response> refuse_peer(const Request& request) const;
  bool token_accepted(const Request& request) const;
  static Response preflight(const Request& request);

  Simulation& sim_;
  OriginPolicy origins_;
  std::string token_;
  std::atomic<int> port_{0};
  ArchiveBuilder archive_ = build_zip;
  FaultRules faults_;
  Services services_;
  Router router_;
};

}  // namespace velumo::sim
