#pragma once

// The API's endpoints, in groups by concern. Each group lists its routes; the Api joins them.

#include <vector>

#include "diagnostics.h"
#include "fault_rules.h"
#include "router.h"
#include "service_config.h"
#include "simulation.h"

namespace velumo::sim {

// What the handlers act on.
struct Services {
  Simulation& sim;
  ConfigStore& config;
  FaultRules& faults;
  const ArchiveBuilder& archive;
};

// /health, /status/summary, /series, /discovered, /logs/tail and the /actions/... of the
// pipeline (handlers_pipeline.cpp)
std::vector<Route> pipeline_routes();
// /auth/..., /config and /diagnostics/export (handlers_account.cpp)
std::vector<Route> account_routes();
// /sim/..., the controls for tests and demos (handlers_control.cpp)
std::vector<Route> control_routes();

}  // namespace velumo::sim
