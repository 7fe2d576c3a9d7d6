/*
 * Owns the units and moves simulated time for them. Wall-clock ticks and manual advances both end
 * in run_until, which steps the clock from event to event and lets the sign-in and then the
 * pipeline act at each. When a sign-in succeeds, by time or by request, the pipeline is told to
 * requeue the series that waited for it. A reset fills a fresh World and hands its parts to the
 * units, under the same mutex as the time steps.
 */
#include "simulation.h"

#include <algorithm>

#include "clock_util.h"

namespace velumo::sim {

// sign_in_ keeps references to rng_, clock_ and log_, so the class must declare those first:
// members are initialised in declaration order, not in the order written here.
Simulation::Simulation(ConfigStore& config, Settings settings)
    : config_(config),
      rng_(settings.seed),
      clock_(settings.speed),
      sign_in_(config, rng_, clock_, log_),
      pipeline_(config, rng_, clock_, log_, sign_in_),
      discovered_(config, log_),
      scenario_(settings.scenario),
      seed_(settings.seed),
      started_us_(wall_now_us()),
      version_(settings.version) {
  reset(settings.scenario, settings.seed);
}

void Simulation::reset(Scenario scenario, std::uint64_t seed) {
  std::scoped_lock lock(time_mutex_);
  World world(seed);
  populate(world, scenario, config_.get(), wall_now_us());
  // The random source goes first: the pipeline draws its next arrival from it.
  *rng_.lock() = world.rng;
  pipeline_.replace(std::move(world.series), world.tuning, world.next_delivery_id);
  sign_in_.replace(std::move(world.auth));
  discovered_.replace(std::move(world.discovered), world.next_discovered_id);
  log_.replace(std::move(world.log));
  scenario_ = scenario;
  seed_ = seed;
}

// ---------------------------------------------------------------- time

void Simulation::on_wall_time(double wall_seconds) {
  std::scoped_lock lock(time_mutex_);
  // While the clock is stopped there is no target, and the tick passes without effect.
  if (const auto target = clock_.after_wall(wall_seconds)) run_until(*target);
}

void Simulation::advance(double sim_seconds) {
  std::scoped_lock lock(time_mutex_);
  run_until(clock_.now() + sim_seconds);
}

// Every event up to `target` in time order; events due at the same moment run sign-in first,
// so a series that becomes due just as the workstation signs in is uploaded.
void Simulation::run_until(double target) {
  while (true) {
    const double next = std::min(sign_in_.next_event(), pipeline_.next_event());
    // An event exactly at the target still runs. With events at 8 and 15 and a target of 15, both
    // are handled.
    if (next > target) break;
    clock_.move_to(next);
    // Read back because move_to never goes backwards: an overdue event runs at the present time.
    const double t = clock_.now();
    if (sign_in_.on_time(t)) pipeline_.requeue_auth_required();
    pipeline_.on_time(t);
  }
  clock_.move_to(target);
}

void Simulation::set_clock(std::optional<bool> running, std::optional<double> speed) {
  clock_.set(running, speed);
}

Json Simulation::clock_state() const {
  Json j;
  j["running"] = clock_.running();
  j["speed"] = clock_.speed();
  j["sim_time_secs"] = clock_.now();
  j["pipeline_paused"] = pipeline_.paused();
  j["scenario"] = scenario_name(scenario_);
  j["seed"] = seed_.load();
  return j;
}

// ---------------------------------------------------------------- sign-in

Result<void> Simulation::approve() {
  if (auto approved = sign_in_.approve(); !approved) return approved;
  // Called once approve has released the sign-in lock, since the pipeline's lock comes before it
  // in the lock order.
  pipeline_.requeue_auth_required();
  return {};
}

Result<void> Simulation::put_auth(const Json& body) {
  const auto signed_in = sign_in_.put(body);
  if (!signed_in) return signed_in.error();
  // False is no error: the members were set, but nobody newly signed in.
  if (*signed_in) pipeline_.requeue_auth_required();
  return {};
}

// ---------------------------------------------------------------- replies

Json Simulation::health() const {
  Json j;
  j["status"] = "ok";
  {
    std::scoped_lock lock(version_mutex_);
    if (version_) j["version"] = *version_;
  }
  j["uptime_secs"] = (wall_now_us() - started_us_) / kMicrosPerSecond;
  return j;
}

void Simulation::set_version(std::optional<std::string> version) {
  std::scoped_lock lock(version_mutex_);
  version_ = std::move(version);
}

// Each part locks for itself, so a change made between two calls can show in one part and not in
// another.
Json Simulation::snapshot() const {
  Json j;
  j["generated_at"] = iso_timestamp(wall_now_us());
  j["health"] = health();
  j["clock"] = clock_state();
  j["summary"] = pipeline_.summary();
  j["auth"] = sign_in_.status();
  j["device_flow"] = sign_in_.device_status();
  j["series"] = pipeline_.all();
  j["discovered"] = discovered_.all();
  return j;
}

}  // namespace velumo::sim
