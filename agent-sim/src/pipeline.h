#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "catalog.h"
#include "guarded.h"
#include "json_util.h"
#include "log_book.h"
#include "result.h"
#include "service_config.h"
#include "sign_in.h"
#include "sim_clock.h"

namespace velumo::sim {

// How lively a scenario is, in simulated seconds.
struct Tuning {
  double arrival_min = kNever;
  double arrival_max = kNever;
  int rescan_min = 0;
  int rescan_max = 0;
};

// The series and their way from arrival to delivery: arrivals from the inputs of the
// configuration, the steps of each series on the simulated clock, the operator's actions and
// the replies that list them. Thread-safe.
class Pipeline {
 public:
  Pipeline(ConfigStore& config, Guarded<Rng>& rng, const SimClock& clock, LogBook& log,
           const SignIn& sign_in)
      : config_(config), rng_(rng), clock_(clock), log_(log), sign_in_(sign_in) {}

  // Starts over with `series` (their next steps counted from now on the simulated clock).
  void replace(std::vector<Series> series, Tuning tuning, std::int64_t next_delivery_id);

  // ---- time (pipeline.cpp)
  // The simulated time of the next step, arrival or watcher line; kNever when none.
  double next_event() const;
  // Runs everything due at `t`.
  void on_time(double t);
  // Sends the series waiting for sign-in on their way again (once the workstation signs in).
  void requeue_auth_required();

  // ---- the operator's actions (pipeline.cpp)
  Result<std::string> retry(const std::string& uid);  // the state it goes back to
  int retry_failed();
  void set_paused(bool paused);
  bool paused() const;
  int rescan();
  int purge_delivered();

  // ---- replies (pipeline_views.cpp)
  Json summary() const;  // GET /status/summary
  Json list(const std::optional<std::string>& state, std::size_t limit,
            std::size_t offset) const;                // GET /series
  Result<Json> detail(const std::string& uid) const;  // GET /series/{uid}
  Json all() const;                                   // for the diagnostics archive

  // ---- control by tests (pipeline_control.cpp)
  // POST /sim/series: creates or changes series, checked whole before anything changes.
  Result<void> put(const Json& body);

 private:
  Series* find_locked(const std::string& uid);
  double delay(double lo, double hi);
  void schedule_arrival_locked();
  void arrive_locked(const std::string& source);
  void step_locked(Series& series);
  void start_deliveries_locked(Series& series, std::int64_t now);
  void finish_deliveries_locked(Series& series, std::int64_t now);
  std::vector<std::string> sources() const;

  ConfigStore& config_;
  Guarded<Rng>& rng_;
  const SimClock& clock_;
  LogBook& log_;
  const SignIn& sign_in_;

  mutable std::mutex mutex_;
  std::vector<Series> series_;  // in order of arrival
  Tuning tuning_;
  std::int64_t next_delivery_id_ = 1;
  bool paused_ = false;
  double paused_since_ = 0;
  double next_arrival_ = kNever;
  double next_poll_log_ = kNever;
};

}  // namespace velumo::sim
