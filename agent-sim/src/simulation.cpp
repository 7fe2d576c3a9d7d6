#include "simulation.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "clock_util.h"
#include "pipeline_rules.h"

namespace velumo::sim {

namespace {

constexpr std::size_t kLogCapacity = 10000;
constexpr std::size_t kSeriesCapacity = 5000;
constexpr std::int64_t kDay = 86'400LL * kMicrosPerSecond;

Json opt(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}

bool is_failed(const std::string& state) { return state.find("FAILED") != std::string::npos; }

Json delivery_json(const Delivery& d) {
  Json j;
  j["id"] = d.id;
  j["delivery_type"] = d.delivery_type;
  j["destination"] = d.destination;
  j["sop_uid"] = opt(d.sop_uid);
  j["status"] = d.status;
  j["started_at"] = iso_timestamp(d.started_us);
  j["finished_at"] = d.finished_us ? Json(iso_timestamp(*d.finished_us)) : Json(nullptr);
  j["error"] = opt(d.error);
  return j;
}

Json series_item(const Series& s) {
  Json j;
  j["series_uid"] = s.series_uid;
  j["study_uid"] = s.study_uid;
  j["modality"] = opt(s.modality);
  j["description"] = opt(s.description);
  j["patient_name"] = opt(s.patient_name);
  j["state"] = s.state;
  if (s.instance_count) j["instance_count"] = *s.instance_count;
  j["created_at"] = iso_timestamp(s.created_us);
  j["updated_at"] = iso_timestamp(s.updated_us);
  j["source"] = s.source;
  return j;
}

Json log_json(const LogEntry& e) {
  Json j;
  j["timestamp"] = e.timestamp_text ? *e.timestamp_text : iso_timestamp(e.at_us, 6);
  j["level"] = e.level;
  j["target"] = e.target;
  j["message"] = e.message;
  return j;
}

std::string trim_trailing_slashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// Percent-encodes everything but the unreserved characters, for a path segment or a query value
// built from configuration text.
std::string encode_component(const std::string& in) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : in) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0f];
    }
  }
  return out;
}

double number_or(const Json& section, const char* key, double fallback) {
  const auto it = section.find(key);
  return it != section.end() && it->is_number() ? it->get<double>() : fallback;
}

}  // namespace

void World::add_log(std::int64_t at_us, std::string_view level, std::string_view target,
                    std::string message) {
  log.push_back({at_us, std::string(level), std::string(target), std::move(message), std::nullopt});
  while (log.size() > kLogCapacity) log.pop_front();
}

Simulation::Simulation(ConfigStore& config, Settings settings)
    : config_(config),
      scenario_(settings.scenario),
      seed_(settings.seed),
      world_(settings.seed),
      speed_(settings.speed),
      clock_running_(settings.speed > 0),
      version_(settings.version),
      started_us_(wall_now_us()) {
  reset(scenario_, seed_);
}

void Simulation::reset(Scenario scenario, std::uint64_t seed) {
  std::scoped_lock lock(mutex_);
  scenario_ = scenario;
  seed_ = seed;
  world_ = World(seed);
  populate(world_, scenario, config_.get(), wall_now_us());
  for (auto& s : world_.series) {
    if (s.next_at != kNever) s.next_at += sim_time_;
  }
  paused_ = false;
  schedule_arrival();
  next_poll_log_ = sim_time_ + 30;
}

double Simulation::delay(double lo, double hi) { return sim_time_ + world_.rng.real(lo, hi); }

void Simulation::schedule_arrival() {
  const Tuning& t = world_.tuning;
  next_arrival_ = t.arrival_min == kNever ? kNever : delay(t.arrival_min, t.arrival_max);
}

// ---------------------------------------------------------------- clock

void Simulation::on_wall_time(double wall_seconds) {
  std::scoped_lock lock(mutex_);
  if (clock_running_ && speed_ > 0) advance_locked(sim_time_ + wall_seconds * speed_);
}

void Simulation::advance(double sim_seconds) {
  std::scoped_lock lock(mutex_);
  advance_locked(sim_time_ + sim_seconds);
}

void Simulation::set_clock(std::optional<bool> running, std::optional<double> speed) {
  std::scoped_lock lock(mutex_);
  if (speed) speed_ = *speed;
  if (running) clock_running_ = *running;
}

Json Simulation::clock_state() const {
  std::scoped_lock lock(mutex_);
  Json j;
  j["running"] = clock_running_ && speed_ > 0;
  j["speed"] = speed_;
  j["sim_time_secs"] = sim_time_;
  j["pipeline_paused"] = paused_;
  j["scenario"] = scenario_name(scenario_);
  j["seed"] = seed_;
  return j;
}

double Simulation::next_event_locked() const {
  double next = next_poll_log_;
  const auto& flow = world_.auth.flow;
  if (flow) next = std::min({next, flow->approve_at, flow->expires_at});
  if (!paused_) {
    next = std::min(next, next_arrival_);
    for (const auto& s : world_.series) {
      if (!s.held) next = std::min(next, s.next_at);
    }
  }
  return next;
}

void Simulation::advance_locked(double target) {
  while (true) {
    const double next = next_event_locked();
    if (next > target) break;
    sim_time_ = std::max(sim_time_, next);
    const double t = sim_time_;

    if (auto& flow = world_.auth.flow) {
      if (flow->approve_at <= t) {
        sign_in_locked("the sign-in was approved in the browser");
      } else if (flow->expires_at <= t) {
        world_.auth.flow.reset();
        world_.auth.device_status = "EXPIRED";
        world_.add_log(wall_now_us(), "WARN", kAuth, "Device sign-in expired before it was approved");
      }
    }
    if (next_poll_log_ <= t) {
      const Json config = config_.get();
      const double every = std::max(5.0, number_or(config["behavior"], "poll_interval_secs", 30));
      next_poll_log_ = t + every;
      world_.add_log(wall_now_us(), "DEBUG", kWatcher,
                     "Scanned " + std::to_string(sources_locked().size()) +
                         " input(s): no incomplete series");
    }
    if (paused_) continue;
    if (next_arrival_ <= t) {
      const auto sources = sources_locked();
      if (!sources.empty() && world_.series.size() < kSeriesCapacity) {
        arrive(world_.rng.pick(sources));
      }
      schedule_arrival();
    }
    // Index loop: a step may add log lines but never series.
    for (std::size_t i = 0; i < world_.series.size(); ++i) {
      Series& s = world_.series[i];
      if (!s.held && s.next_at <= t) step_series(s);
    }
  }
  sim_time_ = std::max(sim_time_, target);
}

// ---------------------------------------------------------------- pipeline

std::vector<std::string> Simulation::sources_locked() const { return sources_of(config_.get()); }

void Simulation::arrive(const std::string& source) {
  const std::int64_t now = wall_now_us();
  Series s = make_series(world_.rng, source, now);
  s.next_at = delay(8, 20);  // the idle timeout that tells a series is complete
  const std::string files = std::to_string(s.instance_count.value_or(0)) + " files (" +
                            s.modality.value_or("?") + ")";
  if (source.rfind("scp:", 0) == 0) {
    world_.add_log(now, "INFO", kScp, "Association from " + source.substr(4) +
                                          " released: series " + s.series_uid + ", " + files);
  } else {
    world_.add_log(now, "INFO", kWatcher,
                   "Series " + s.series_uid + " complete: " + files + " in " + source.substr(6));
  }
  world_.series.push_back(std::move(s));
}

void Simulation::start_deliveries(Series& s, std::int64_t now) {
  for (const auto& d : destinations_of(config_.get())) {
    s.deliveries.push_back({world_.next_delivery_id++, d.delivery_type, d.destination,
                            s.rtstruct_uid, "in_progress", now, std::nullopt, std::nullopt});
  }
}

void Simulation::finish_deliveries(Series& s, std::int64_t now) {
  Rng& rng = world_.rng;
  bool failed = false;
  bool unconfirmed = false;
  for (auto& d : s.deliveries) {
    if (d.status != "in_progress") continue;
    d.finished_us = now;
    const bool scu = d.delivery_type == "dicom_scu";
    const double roll = rng.real(0, 1);
    // About one series in ten fails a delivery and one in twelve stays unconfirmed.
    if (roll < (scu ? 0.04 : 0.01)) {
      d.status = "failed";
      d.error = scu ? scu_delivery_error(rng, d.destination)
                    : folder_delivery_error(rng, d.destination);
      s.error_message = d.error;
      failed = true;
      world_.add_log(now, "ERROR", kDelivery, *d.error + " (series " + s.series_uid + ")");
    } else if (scu && roll < 0.08) {
      d.status = "unconfirmed";
      unconfirmed = true;
      world_.add_log(now, "WARN", kDelivery, "RTSTRUCT " + s.rtstruct_uid.value_or("") + " sent to " +
                                                 d.destination + " but storage commitment was not confirmed");
    } else {
      d.status = "completed";
      world_.add_log(now, "INFO", kDelivery,
                     "Stored RTSTRUCT " + s.rtstruct_uid.value_or("") + " at " + d.destination);
    }
  }
  s.state = failed ? "DELIVERY_FAILED" : unconfirmed ? "DELIVERED_UNCONFIRMED" : "DELIVERED";
}

void Simulation::step_series(Series& s) {
  Rng& rng = world_.rng;
  const std::int64_t now = wall_now_us();
  s.updated_us = now;
  s.next_at = kNever;
  const std::string& uid = s.series_uid;

  if (s.state == "DISCOVERED") {
    if (!world_.auth.authenticated) {
      s.state = "AUTH_REQUIRED";
      s.error_message = "Not signed in to the Velumo cloud; the upload waits for device sign-in";
      world_.add_log(now, "WARN", kUpload, "Series " + uid + " waits for sign-in: no valid cloud session");
      return;
    }
    s.state = "UPLOADING";
    s.error_message.reset();
    s.next_at = delay(10, 40);
    world_.add_log(now, "INFO", kUpload, "Uploading series " + uid + " (" +
                                             std::to_string(s.instance_count.value_or(0)) + " files)");
  } else if (s.state == "UPLOADING") {
    if (rng.chance(0.07)) {
      s.state = "UPLOAD_FAILED";
      s.error_message = upload_error(rng);
      world_.add_log(now, "ERROR", kUpload, *s.error_message + " (series " + uid + ")");
      return;
    }
    s.state = "UPLOADED";
    s.next_at = delay(4, 12);
    world_.add_log(now, "INFO", kUpload,
                   "Upload of series " + uid + " finished (" + megabytes(total_bytes_of(s)) + ")");
  } else if (s.state == "UPLOADED") {
    s.state = "PROCESSING";
    s.next_at = delay(25, 90);
    world_.add_log(now, "INFO", kPipeline, "Series " + uid + " accepted for segmentation");
  } else if (s.state == "PROCESSING") {
    if (rng.chance(0.06)) {
      s.state = "PROCESSING_FAILED";
      s.error_message = processing_error(rng);
      world_.add_log(now, "ERROR", kPipeline, *s.error_message + " (series " + uid + ")");
      return;
    }
    s.state = "READY_TO_DELIVER";
    s.rtstruct_uid = make_uid(rng);
    s.next_at = delay(3, 8);
    world_.add_log(now, "INFO", kPipeline, "RTSTRUCT " + *s.rtstruct_uid + " ready for series " + uid);
  } else if (s.state == "READY_TO_DELIVER") {
    const std::size_t before = s.deliveries.size();
    start_deliveries(s, now);
    if (s.deliveries.size() == before) {
      s.state = "DELIVERY_FAILED";
      s.error_message = "No output destination is enabled; check the outputs of the configuration";
      world_.add_log(now, "ERROR", kDelivery, *s.error_message + " (series " + uid + ")");
      return;
    }
    s.state = "DELIVERING";
    s.next_at = delay(5, 15);
    world_.add_log(now, "INFO", kDelivery, "Delivering RTSTRUCT for series " + uid + " to " +
                                               std::to_string(s.deliveries.size() - before) +
                                               " destination(s)");
  } else if (s.state == "DELIVERING") {
    finish_deliveries(s, now);
  }
}

void Simulation::sign_in_locked(const std::string& how) {
  const std::int64_t now = wall_now_us();
  AuthState& auth = world_.auth;
  auth.authenticated = true;
  auth.email = simulated_account().email;
  auth.hospital_id = simulated_account().hospital_id;
  auth.expires_at = iso_timestamp(now + 8 * 3600 * kMicrosPerSecond, 0);
  auth.device_status = "AUTHORIZED";
  auth.flow.reset();
  world_.add_log(now, "INFO", kAuth, "Signed in as " + *auth.email + " (hospital " +
                                         *auth.hospital_id + "): " + how);
  requeue_auth_required_locked();
}

void Simulation::requeue_auth_required_locked() {
  int count = 0;
  for (auto& s : world_.series) {
    if (s.state != "AUTH_REQUIRED" || s.held) continue;
    s.state = "DISCOVERED";
    s.error_message.reset();
    s.updated_us = wall_now_us();
    s.next_at = delay(1, 10);
    ++count;
  }
  if (count > 0) {
    world_.add_log(wall_now_us(), "INFO", kUpload,
                   std::to_string(count) + " series waiting for sign-in queued for upload");
  }
}

void Simulation::sign_out_locked() {
  AuthState& auth = world_.auth;
  auth.authenticated = false;
  auth.email.reset();
  auth.hospital_id.reset();
  auth.expires_at.reset();
  auth.flow.reset();
  auth.device_status = "IDLE";
  world_.add_log(wall_now_us(), "INFO", kAuth, "Signed out; uploads wait for the next sign-in");
}

// ---------------------------------------------------------------- replies

Json Simulation::health() const {
  std::scoped_lock lock(mutex_);
  Json j;
  j["status"] = "ok";
  if (version_) j["version"] = *version_;
  j["uptime_secs"] = (wall_now_us() - started_us_) / kMicrosPerSecond;
  return j;
}

Json Simulation::summary() const {
  std::scoped_lock lock(mutex_);
  std::map<std::string, int> counts;
  for (const auto& s : world_.series) ++counts[s.state];
  Json by_state = Json::object();
  for (const auto state : kKnownStates) {
    const auto it = counts.find(std::string(state));
    by_state[std::string(state)] = it == counts.end() ? 0 : it->second;
    if (it != counts.end()) counts.erase(it);
  }
  for (const auto& [state, count] : counts) by_state[state] = count;  // states a test made up

  const std::int64_t since = wall_now_us() - kDay;
  int errors = 0;
  for (const auto& e : world_.log) {
    if (e.level == "ERROR" && e.at_us >= since) ++errors;
  }
  Json j;
  j["total"] = world_.series.size();
  j["by_state"] = std::move(by_state);
  j["errors_24h"] = errors;
  j["is_paused"] = paused_;
  return j;
}

Json Simulation::series_list(const std::optional<std::string>& state, std::size_t limit,
                             std::size_t offset) const {
  std::scoped_lock lock(mutex_);
  std::vector<const Series*> matching;
  for (const auto& s : world_.series) {
    if (!state || s.state == *state) matching.push_back(&s);
  }
  // Newest first; a stable order keeps the table from jumping between polls.
  std::stable_sort(matching.begin(), matching.end(), [](const Series* a, const Series* b) {
    return a->created_us != b->created_us ? a->created_us > b->created_us
                                          : a->series_uid < b->series_uid;
  });
  Json items = Json::array();
  for (std::size_t i = offset; i < matching.size() && items.size() < limit; ++i) {
    items.push_back(series_item(*matching[i]));
  }
  Json j;
  j["items"] = std::move(items);
  j["total"] = matching.size();
  j["limit"] = limit;
  j["offset"] = offset;
  return j;
}

std::optional<Json> Simulation::series_detail(const std::string& uid) const {
  std::scoped_lock lock(mutex_);
  const auto it = std::find_if(world_.series.begin(), world_.series.end(),
                               [&](const Series& s) { return s.series_uid == uid; });
  if (it == world_.series.end()) return std::nullopt;
  const Series& s = *it;
  Json j = series_item(s);
  j["patient_id"] = opt(s.patient_id);
  j["accession_number"] = opt(s.accession_number);
  j["study_date"] = opt(s.study_date);
  const auto instances = instances_of(s);
  std::int64_t total = 0;
  Json list = Json::array();
  for (const auto& inst : instances) {
    total += inst.file_size;
    Json i;
    i["id"] = inst.id;
    i["sop_uid"] = inst.sop_uid;
    i["instance_number"] = inst.id;
    i["file_size"] = inst.file_size;
    i["ingested_at"] = iso_timestamp(inst.ingested_us);
    list.push_back(std::move(i));
  }
  j["total_bytes"] = total;
  j["error_message"] = opt(s.error_message);
  j["rtstruct_uid"] = opt(s.rtstruct_uid);
  j["instances"] = std::move(list);
  Json deliveries = Json::array();
  for (const auto& d : s.deliveries) deliveries.push_back(delivery_json(d));
  j["deliveries"] = std::move(deliveries);
  return j;
}

Json Simulation::discovered(std::size_t limit) const {
  std::scoped_lock lock(mutex_);
  Json items = Json::array();
  // Newest discoveries first.
  for (auto it = world_.discovered.rbegin(); it != world_.discovered.rend() && items.size() < limit;
       ++it) {
    items.push_back(*it);
  }
  Json j;
  j["items"] = std::move(items);
  j["total"] = world_.discovered.size();
  return j;
}

Json Simulation::auth_status() const {
  std::scoped_lock lock(mutex_);
  const AuthState& a = world_.auth;
  Json j;
  j["authenticated"] = a.authenticated;
  j["email"] = opt(a.email);
  j["hospital_id"] = opt(a.hospital_id);
  j["expires_at"] = opt(a.expires_at);
  return j;
}

Json Simulation::device_status() const {
  std::scoped_lock lock(mutex_);
  Json j;
  j["status"] = world_.auth.device_status;
  if (const auto& flow = world_.auth.flow; flow && flow->expires_at != kNever) {
    j["expires_in"] = static_cast<std::int64_t>(std::max(0.0, flow->expires_at - sim_time_));
  }
  return j;
}

Json Simulation::log_tail(std::size_t lines) const {
  std::scoped_lock lock(mutex_);
  Json entries = Json::array();
  const std::size_t n = std::min(lines, world_.log.size());
  for (std::size_t i = world_.log.size() - n; i < world_.log.size(); ++i) {
    entries.push_back(log_json(world_.log[i]));
  }
  Json j;
  j["entries"] = std::move(entries);
  return j;
}

std::string Simulation::log_text(std::size_t lines) const {
  std::scoped_lock lock(mutex_);
  std::string out;
  const std::size_t n = std::min(lines, world_.log.size());
  for (std::size_t i = world_.log.size() - n; i < world_.log.size(); ++i) {
    const LogEntry& e = world_.log[i];
    out += (e.timestamp_text ? *e.timestamp_text : iso_timestamp(e.at_us, 6)) + " " + e.level +
           " " + e.target + ": " + e.message + "\n";
  }
  return out;
}

Json Simulation::snapshot() const {
  Json j;
  j["generated_at"] = iso_timestamp(wall_now_us());
  j["health"] = health();
  j["clock"] = clock_state();
  j["summary"] = summary();
  j["auth"] = auth_status();
  j["device_flow"] = device_status();
  std::scoped_lock lock(mutex_);
  Json series = Json::array();
  for (const auto& s : world_.series) {
    Json item = series_item(s);
    item["error_message"] = opt(s.error_message);
    Json deliveries = Json::array();
    for (const auto& d : s.deliveries) deliveries.push_back(delivery_json(d));
    item["deliveries"] = std::move(deliveries);
    series.push_back(std::move(item));
  }
  j["series"] = std::move(series);
  j["discovered"] = world_.discovered;
  return j;
}

// ---------------------------------------------------------------- actions

Simulation::RetryOutcome Simulation::retry(const std::string& uid, std::string& new_state) {
  std::scoped_lock lock(mutex_);
  const auto it = std::find_if(world_.series.begin(), world_.series.end(),
                               [&](const Series& s) { return s.series_uid == uid; });
  if (it == world_.series.end()) return RetryOutcome::not_found;
  Series& s = *it;
  if (!is_failed(s.state)) return RetryOutcome::not_failed;
  const std::string was = s.state;
  s.state = was == "PROCESSING_FAILED" ? "UPLOADED"
            : was == "DELIVERY_FAILED" ? "READY_TO_DELIVER"
                                       : "DISCOVERED";
  s.error_message.reset();
  s.updated_us = wall_now_us();
  s.next_at = delay(2, 6);
  new_state = s.state;
  world_.add_log(s.updated_us, "INFO", kPipeline,
                 "Retry of series " + uid + " queued (was " + was + ")");
  return RetryOutcome::queued;
}

int Simulation::retry_failed() {
  std::vector<std::string> uids;
  {
    std::scoped_lock lock(mutex_);
    for (const auto& s : world_.series) {
      if (is_failed(s.state)) uids.push_back(s.series_uid);
    }
  }
  int count = 0;
  std::string ignored;
  for (const auto& uid : uids) {
    if (retry(uid, ignored) == RetryOutcome::queued) ++count;
  }
  return count;
}

void Simulation::set_paused(bool paused) {
  std::scoped_lock lock(mutex_);
  if (paused == paused_) return;
  if (paused) {
    paused_ = true;
    paused_since_ = sim_time_;
    world_.add_log(wall_now_us(), "INFO", kPipeline, "Pipeline paused from the dashboard");
    return;
  }
  // Resume where each series left off instead of firing every overdue step at once.
  const double shift = sim_time_ - paused_since_;
  for (auto& s : world_.series) {
    if (s.next_at != kNever) s.next_at += shift;
  }
  if (next_arrival_ != kNever) next_arrival_ += shift;
  paused_ = false;
  world_.add_log(wall_now_us(), "INFO", kPipeline, "Pipeline resumed from the dashboard");
}

int Simulation::rescan() {
  std::scoped_lock lock(mutex_);
  std::vector<std::string> folders;
  for (const auto& source : sources_locked()) {
    if (source.rfind("watch:", 0) == 0) folders.push_back(source);
  }
  if (folders.empty()) {
    world_.add_log(wall_now_us(), "WARN", kWatcher, "Rescan requested, but no watch folder is enabled");
    return 0;
  }
  const int found = world_.series.size() >= kSeriesCapacity
                        ? 0
                        : world_.rng.between(world_.tuning.rescan_min, world_.tuning.rescan_max);
  for (int i = 0; i < found; ++i) arrive(world_.rng.pick(folders));
  world_.add_log(wall_now_us(), "INFO", kWatcher,
                 "Rescan of " + std::to_string(folders.size()) + " watch folder(s) found " +
                     std::to_string(found) + " new series");
  return found;
}

int Simulation::purge_delivered() {
  std::scoped_lock lock(mutex_);
  std::int64_t freed = 0;
  const auto before = world_.series.size();
  std::erase_if(world_.series, [&](const Series& s) {
    if (s.state != "DELIVERED") return false;
    freed += total_bytes_of(s);
    return true;
  });
  const int purged = static_cast<int>(before - world_.series.size());
  world_.add_log(wall_now_us(), "INFO", kSpool, "Purged " + std::to_string(purged) +
                                                    " delivered series from the spool (" +
                                                    megabytes(freed) + " freed)");
  return purged;
}

bool Simulation::deliver_discovered(const std::string& series_uid) {
  std::scoped_lock lock(mutex_);
  const auto it = std::find_if(world_.discovered.begin(), world_.discovered.end(), [&](const Json& item) {
    const auto uid = item.find("series_uid");
    return uid != item.end() && uid->is_string() && uid->get<std::string>() == series_uid;
  });
  if (it == world_.discovered.end()) return false;
  const auto destinations = destinations_of(config_.get());
  world_.discovered.erase(it);
  world_.add_log(wall_now_us(), "INFO", kSync,
                 "Delivery of discovered RTSTRUCT " + series_uid + " queued to " +
                     std::to_string(destinations.size()) + " destination(s) after operator confirmation");
  return true;
}

std::variant<Json, std::string> Simulation::start_device_flow() {
  const Json config = config_.get();
  const Json& auth = config["auth"];
  const std::string base = trim_trailing_slashes(auth.value("keycloak_url", std::string()));
  const std::string realm = auth.value("realm", std::string());
  if (base.rfind("https://", 0) != 0 && base.rfind("http://", 0) != 0) {
    return std::string("Cannot start sign-in: auth.keycloak_url is not an http(s) address");
  }
  if (realm.empty()) return std::string("Cannot start sign-in: auth.realm is empty");

  std::scoped_lock lock(mutex_);
  static constexpr char kLetters[] = "BCDFGHJKLMNPQRSTVWXZ";  // RFC 8628's unambiguous set
  std::string code;
  for (int i = 0; i < 8; ++i) {
    if (i == 4) code += '-';
    code += kLetters[world_.rng.between(0, 19)];
  }
  DeviceFlow flow;
  flow.user_code = code;
  // The realm is operator text: encoded so it stays one path segment of the address.
  flow.verification_uri = base + "/realms/" + encode_component(realm) + "/device";
  flow.verification_uri_complete = flow.verification_uri + "?user_code=" + encode_component(code);
  flow.expires_at = sim_time_ + 600;
  flow.approve_at = sim_time_ + world_.tuning.approve_delay;
  world_.auth.flow = flow;
  world_.auth.device_status = "PENDING";
  world_.add_log(wall_now_us(), "INFO", kAuth,
                 "Device sign-in started; waiting for approval at " + flow.verification_uri);
  Json j;
  j["user_code"] = flow.user_code;
  j["verification_uri"] = flow.verification_uri;
  j["verification_uri_complete"] = flow.verification_uri_complete;
  j["expires_in"] = 600;
  j["interval"] = 5;
  return j;
}

void Simulation::logout() {
  std::scoped_lock lock(mutex_);
  sign_out_locked();
}

bool Simulation::approve() {
  std::scoped_lock lock(mutex_);
  if (!world_.auth.flow || world_.auth.device_status != "PENDING") return false;
  sign_in_locked("approved through /sim/approve");
  return true;
}

void Simulation::set_version(std::optional<std::string> version) {
  std::scoped_lock lock(mutex_);
  version_ = std::move(version);
}

void Simulation::log(std::string_view level, std::string_view target, std::string message) {
  std::scoped_lock lock(mutex_);
  world_.add_log(wall_now_us(), level, target, std::move(message));
}

}  // namespace velumo::sim
