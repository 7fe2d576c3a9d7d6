#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "catalog.h"
#include "discovered.h"
#include "guarded.h"
#include "json_util.h"
#include "log_book.h"
#include "pipeline.h"
#include "result.h"
#include "scenario.h"
#include "service_config.h"
#include "sign_in.h"
#include "sim_clock.h"

namespace velumo::sim {

// The simulated agent: its pipeline, sign-in, discovered cache and log on a simulated clock.
// Each of those is a unit with a lock of its own, so a reply waits only for the part it reads;
// this class owns them, moves time for all of them and does what spans several.
//
// Lock order (a thread holding one may take only those after it):
//   time -> pipeline -> sign-in -> discovered -> configuration -> random source -> log,
// and the clock's own lock, which is taken last and never held while calling out. `time` is
// held while the clock moves or the world is replaced; /health takes none of them.
class Simulation {
 public:
  struct Settings {
    Scenario scenario = Scenario::demo;
    std::uint64_t seed = 1;
    double speed = 1.0;
    std::string version;
  };
  Simulation(ConfigStore& config, Settings settings);

  Pipeline& pipeline() { return pipeline_; }
  SignIn& sign_in() { return sign_in_; }
  DiscoveredCache& discovered() { return discovered_; }
  LogBook& log() { return log_; }
  const LogBook& log() const { return log_; }

  // ---- time
  void on_wall_time(double wall_seconds);  // from the ticker
  void advance(double sim_seconds);
  void set_clock(std::optional<bool> running, std::optional<double> speed);
  Json clock_state() const;
  // Starts the world again from a scenario; configuration, version and clock stay.
  void reset(Scenario scenario, std::uint64_t seed);

  // ---- sign-in events that release the series waiting for it
  Result<void> approve();
  Result<void> put_auth(const Json& body);

  // ---- replies that span the units
  Json health() const;
  void set_version(std::optional<std::string> version);
  Json snapshot() const;  // state for the diagnostics archive

 private:
  void run_until(double target);

  ConfigStore& config_;
  LogBook log_;
  Guarded<Rng> rng_;
  SimClock clock_;
  SignIn sign_in_;
  Pipeline pipeline_;
  DiscoveredCache discovered_;

  std::mutex time_mutex_;
  std::atomic<Scenario> scenario_;
  std::atomic<std::uint64_t> seed_;

  // What /health reads: a start time that never changes and a version behind a lock of its own.
  const std::int64_t started_us_;
  mutable std::mutex version_mutex_;
  std::optional<std::string> version_;
};

}  // namespace velumo::sim
