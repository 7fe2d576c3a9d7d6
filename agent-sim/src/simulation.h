#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "catalog.h"
#include "json_util.h"
#include "service_config.h"

namespace velumo::sim {

enum class Scenario { demo, empty, busy };
std::optional<Scenario> parse_scenario(std::string_view name);
std::string_view scenario_name(Scenario scenario);

// The lifecycle states in the order the pages list them.
inline constexpr std::string_view kKnownStates[] = {
    "DISCOVERED",       "UPLOADING",       "UPLOADED",          "PROCESSING",
    "READY_TO_DELIVER", "DELIVERING",      "DELIVERED",         "UPLOAD_FAILED",
    "PROCESSING_FAILED", "DELIVERY_FAILED", "DELIVERED_UNCONFIRMED", "AUTH_REQUIRED",
};

struct LogEntry {
  std::int64_t at_us = 0;
  std::string level;
  std::string target;
  std::string message;
  std::optional<std::string> timestamp_text;  // a test's own timestamp, sent as given
};

struct DeviceFlow {
  std::string user_code;
  std::string verification_uri;
  std::string verification_uri_complete;
  double expires_at = kNever;
  double approve_at = kNever;
};

struct AuthState {
  bool authenticated = false;
  std::optional<std::string> email;
  std::optional<std::string> hospital_id;
  std::optional<std::string> expires_at;
  std::string device_status = "IDLE";
  std::optional<DeviceFlow> flow;
};

// How lively a scenario is, in simulated seconds.
struct Tuning {
  double arrival_min = kNever;
  double arrival_max = kNever;
  int rescan_min = 0;
  int rescan_max = 0;
  double approve_delay = 20;
};

// Everything the simulated agent knows; guarded by Simulation's mutex.
struct World {
  explicit World(std::uint64_t seed) : rng(seed) {}
  Rng rng;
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

// The simulated agent: its pipeline, sign-in, discovered cache and log, on a simulation clock
// that runs `speed` times as fast as the wall clock (0 stops it; tests then drive it by hand).
// Every public member is thread-safe.
class Simulation {
 public:
  struct Settings {
    Scenario scenario = Scenario::demo;
    std::uint64_t seed = 1;
    double speed = 1.0;
    std::string version;
  };
  Simulation(ConfigStore& config, Settings settings);

  // Clock
  void on_wall_time(double wall_seconds);  // from the ticker thread
  void advance(double sim_seconds);
  void set_clock(std::optional<bool> running, std::optional<double> speed);
  Json clock_state() const;
  void reset(Scenario scenario, std::uint64_t seed);

  // Replies
  Json health() const;
  Json summary() const;
  Json series_list(const std::optional<std::string>& state, std::size_t limit,
                   std::size_t offset) const;
  std::optional<Json> series_detail(const std::string& uid) const;
  Json discovered(std::size_t limit) const;
  Json auth_status() const;
  Json device_status() const;
  Json log_tail(std::size_t lines) const;
  Json snapshot() const;  // state for the diagnostics archive
  std::string log_text(std::size_t lines) const;

  // Actions
  enum class RetryOutcome { queued, not_found, not_failed };
  RetryOutcome retry(const std::string& uid, std::string& new_state);
  int retry_failed();
  void set_paused(bool paused);
  int rescan();
  int purge_delivered();
  bool deliver_discovered(const std::string& series_uid);
  // The reply of a started device flow, or the reason it cannot start.
  std::variant<Json, std::string> start_device_flow();
  void logout();
  bool approve();  // false when no flow is pending

  // Control of the simulated world by tests; each returns the reason a body is refused.
  std::optional<std::string> put_series(const Json& body);
  std::optional<std::string> put_discovered(const Json& body);
  std::optional<std::string> put_auth(const Json& body);
  std::optional<std::string> put_logs(const Json& body);
  void set_version(std::optional<std::string> version);

  void log(std::string_view level, std::string_view target, std::string message);

 private:
  void advance_locked(double target);
  double next_event_locked() const;
  void step_series(Series& series);
  void arrive(const std::string& source);
  void sign_in_locked(const std::string& how);
  void sign_out_locked();
  void requeue_auth_required_locked();
  std::vector<std::string> sources_locked() const;
  void start_deliveries(Series& series, std::int64_t now);
  void finish_deliveries(Series& series, std::int64_t now);
  double delay(double lo, double hi);
  void schedule_arrival();

  mutable std::mutex mutex_;
  ConfigStore& config_;
  Scenario scenario_;
  std::uint64_t seed_;
  World world_;
  double sim_time_ = 0;
  double speed_;
  bool clock_running_;
  bool paused_ = false;
  double paused_since_ = 0;
  double next_arrival_ = kNever;
  double next_poll_log_ = kNever;
  std::optional<std::string> version_;
  std::int64_t started_us_;
};

}  // namespace velumo::sim
