#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog.h"
#include "json_util.h"
#include "log_book.h"
#include "pipeline.h"
#include "sign_in.h"

namespace velumo::sim {

enum class Scenario { demo, empty, busy };
std::optional<Scenario> parse_scenario(std::string_view name);
std::string_view scenario_name(Scenario scenario);

// The starting world of a scenario, before the simulation takes it over.
struct World {
  explicit World(std::uint64_t seed) : rng(seed) {}
  Rng rng;  // drawn from while the world is built; the simulation goes on drawing from it
  Tuning tuning;
  std::vector<Series> series;  // in order of arrival
  std::vector<Json> discovered;
  std::int64_t next_discovered_id = 1;
  std::int64_t next_delivery_id = 1;
  AuthState auth;
  std::deque<LogEntry> log;

  void add_log(std::int64_t at_us, std::string_view level, std::string_view target,
               std::string message);
};

// Fills a world for a scenario: series in every state with their history, discovered items,
// sign-in state and a log, all timed before `now_us`.
void populate(World& world, Scenario scenario, const Json& config, std::int64_t now_us);

}  // namespace velumo::sim
