// The pipeline on the simulated clock: arrivals, the step of each series, and the operator's
// actions. The order of draws from the shared random source is part of the behaviour (the same
// seed gives the same history), so changes here keep it.
#include "pipeline.h"

#include <algorithm>

#include "clock_util.h"
#include "defaults.h"
#include "pipeline_rules.h"
#include "pipeline_states.h"

namespace velumo::sim {

namespace {

// Falls back both when the key is absent and when its value is not a number.
double number_or(const Json& section, const char* key, double fallback) {
  const auto it = section.find(key);
  return it != section.end() && it->is_number() ? it->get<double>() : fallback;
}

}  // namespace

void Pipeline::replace(std::vector<Series> series, Tuning tuning, std::int64_t next_delivery_id) {
  std::scoped_lock lock(mutex_);
  const double now = clock_.now();
  for (auto& s : series) {
    // The given times are offsets from zero: with the clock at 500, a step at 12 becomes 512.
    // kNever is left untouched because other code tests for it by equality.
    if (s.next_at != kNever) s.next_at += now;
  }
  series_ = std::move(series);
  tuning_ = tuning;
  next_delivery_id_ = next_delivery_id;
  paused_ = false;
  // Reads tuning_, so it has to follow the assignment above.
  schedule_arrival_locked();
  next_poll_log_ = now + kFirstPollLogSecs;
}

// Returns an absolute simulated time, not a duration, and makes one draw from the shared random
// source.
double Pipeline::delay(double lo, double hi) { return clock_.now() + rng_.lock()->real(lo, hi); }

// With arrival_min at kNever there are no arrivals and nothing is drawn.
void Pipeline::schedule_arrival_locked() {
  next_arrival_ =
      tuning_.arrival_min == kNever ? kNever : delay(tuning_.arrival_min, tuning_.arrival_max);
}

// Reads only the configuration and takes no lock on mutex_, so methods that hold it can call this.
std::vector<std::string> Pipeline::sources() const { return sources_of(config_.get()); }

// The pointer leads into series_, so it is good only while mutex_ stays held and no series is
// added or removed.
Series* Pipeline::find_locked(const std::string& uid) {
  const auto it = std::find_if(series_.begin(), series_.end(),
                               [&](const Series& s) { return s.series_uid == uid; });
  return it == series_.end() ? nullptr : &*it;
}

// ---------------------------------------------------------------- time

double Pipeline::next_event() const {
  std::scoped_lock lock(mutex_);
  // The watcher's line stays due during a pause; arrivals and steps do not count then, and a held
  // series never does.
  double next = next_poll_log_;
  if (!paused_) {
    next = std::min(next, next_arrival_);
    for (const auto& s : series_) {
      if (!s.held) next = std::min(next, s.next_at);
    }
  }
  return next;
}

// Handles the watcher's line, then an arrival, then the steps, in that order. One call brings at
// most one arrival and one step per series, however far `t` has moved on.
void Pipeline::on_time(double t) {
  std::scoped_lock lock(mutex_);
  if (next_poll_log_ <= t) {
    const Json config = config_.get();
    const double every =
        std::max(kMinPollIntervalSecs,
                 number_or(config["behavior"], "poll_interval_secs", kDefaultPollIntervalSecs));
    next_poll_log_ = t + every;
    log_.add("DEBUG", kWatcher,
             "Scanned " + std::to_string(sources().size()) + " input(s): no incomplete series");
  }
  // Comes after the watcher's line, which therefore goes on while the pipeline is paused.
  if (paused_) return;
  if (next_arrival_ <= t) {
    const auto inputs = sources();
    // With no input or a full list the arrival is dropped without a draw, but the next one is
    // still scheduled, so arrivals pick up again once there is an input and room.
    if (!inputs.empty() && series_.size() < kSeriesCapacity) {
      const std::string source = rng_.lock()->pick(inputs);
      arrive_locked(source);
    }
    schedule_arrival_locked();
  }
  // Index loop: a step may add log lines but never series.
  for (std::size_t i = 0; i < series_.size(); ++i) {
    Series& s = series_[i];
    if (!s.held && s.next_at <= t) step_locked(s);
  }
}

// Two clocks meet here: the series and its log line carry wall time, while next_at is simulated
// time. The caller holds mutex_ and has checked the capacity.
void Pipeline::arrive_locked(const std::string& source) {
  const std::int64_t now = wall_now_us();
  Series s = make_series(*rng_.lock(), source, now);
  s.next_at = delay(8, 20);  // the idle timeout that tells a series is complete
  const std::string files =
      std::to_string(s.instance_count.value_or(0)) + " files (" + s.modality.value_or("?") + ")";
  if (source.rfind("scp:", 0) == 0) {
    log_.add_at(now, "INFO", kScp,
                "Association from " + source.substr(4) + " released: series " + s.series_uid +
                    ", " + files);
  } else {
    // Every source without the "scp:" prefix is taken as "watch:" plus a folder, and 6 is the
    // length of that prefix.
    log_.add_at(now, "INFO", kWatcher,
                "Series " + s.series_uid + " complete: " + files + " in " + source.substr(6));
  }
  // Last, because the move leaves `s` without the values that the log lines need.
  series_.push_back(std::move(s));
}

// Appends to the deliveries of earlier attempts instead of replacing them, each with a fresh id.
void Pipeline::start_deliveries_locked(Series& s, std::int64_t now) {
  for (const auto& d : destinations_of(config_.get())) {
    s.deliveries.push_back({next_delivery_id_++, d.delivery_type, d.destination, s.rtstruct_uid,
                            "in_progress", now, std::nullopt, std::nullopt});
  }
}

void Pipeline::finish_deliveries_locked(Series& s, std::int64_t now) {
  bool failed = false;
  bool unconfirmed = false;
  for (auto& d : s.deliveries) {
    // Deliveries from earlier attempts already have their outcome and keep it.
    if (d.status != "in_progress") continue;
    d.finished_us = now;
    const bool scu = d.delivery_type == "dicom_scu";
    auto rng = rng_.lock();
    const double roll = rng->real(0, 1);
    // About one series in ten fails a delivery and one in twelve stays unconfirmed.
    if (roll < (scu ? 0.04 : 0.01)) {
      d.status = "failed";
      d.error = scu ? scu_delivery_error(*rng, d.destination)
                    : folder_delivery_error(*rng, d.destination);
      s.error_message = d.error;
      failed = true;
      log_.add_at(now, "ERROR", kDelivery, *d.error + " (series " + s.series_uid + ")");
    } else if (scu && roll < 0.08) {
      d.status = "unconfirmed";
      unconfirmed = true;
      log_.add_at(now, "WARN", kDelivery,
                  "RTSTRUCT " + s.rtstruct_uid.value_or("") + " sent to " + d.destination +
                      " but storage commitment was not confirmed");
    } else {
      d.status = "completed";
      log_.add_at(now, "INFO", kDelivery,
                  "Stored RTSTRUCT " + s.rtstruct_uid.value_or("") + " at " + d.destination);
    }
  }
  // One failure outweighs everything else: completed, unconfirmed and failed together give
  // DELIVERY_FAILED. With several failures, error_message keeps the last one.
  s.state = failed ? "DELIVERY_FAILED" : unconfirmed ? "DELIVERED_UNCONFIRMED" : "DELIVERED";
}

// One step along kPipelineOrder, or a setback.
void Pipeline::step_locked(Series& s) {
  const std::int64_t now = wall_now_us();
  s.updated_us = now;
  // Cleared first, so a branch that sets no new time leaves the series at rest: failures, the wait
  // for sign-in and finished deliveries all rely on this.
  s.next_at = kNever;
  const std::string& uid = s.series_uid;
  // Leaves next_at at kNever, so a failed series stays put until retry() schedules it. It must not
  // lock rng_, because callers pass an argument whose lock handle lives until the call ends.
  auto fail = [&](const char* state, std::string error, const char* target) {
    s.state = state;
    s.error_message = std::move(error);
    log_.add_at(now, "ERROR", target, *s.error_message + " (series " + uid + ")");
  };

  // One branch runs per call, so each state lasts for its delay. Without a setback, the time from
  // the start of the upload to the end of delivery is 10+4+25+3+5 = 47 to 40+12+90+8+15 = 165
  // simulated seconds.
  if (s.state == "DISCOVERED") {
    // The series parks here with no next step; requeue_auth_required() puts it back to DISCOVERED.
    if (!sign_in_.authenticated()) {
      s.state = "AUTH_REQUIRED";
      s.error_message = "Not signed in to the Velumo cloud; the upload waits for device sign-in";
      log_.add_at(now, "WARN", kUpload,
                  "Series " + uid + " waits for sign-in: no valid cloud session");
      return;
    }
    s.state = "UPLOADING";
    s.error_message.reset();
    s.next_at = delay(10, 40);
    log_.add_at(now, "INFO", kUpload,
                "Uploading series " + uid + " (" + std::to_string(s.instance_count.value_or(0)) +
                    " files)");
  } else if (s.state == "UPLOADING") {
    if (rng_.lock()->chance(0.07))
      return fail("UPLOAD_FAILED", upload_error(*rng_.lock()), kUpload);
    s.state = "UPLOADED";
    s.next_at = delay(4, 12);
    log_.add_at(now, "INFO", kUpload,
                "Upload of series " + uid + " finished (" + megabytes(total_bytes_of(s)) + ")");
  } else if (s.state == "UPLOADED") {
    s.state = "PROCESSING";
    s.next_at = delay(25, 90);
    log_.add_at(now, "INFO", kPipeline, "Series " + uid + " accepted for segmentation");
  } else if (s.state == "PROCESSING") {
    if (rng_.lock()->chance(0.06)) {
      return fail("PROCESSING_FAILED", processing_error(*rng_.lock()), kPipeline);
    }
    s.state = "READY_TO_DELIVER";
    // Has to be set before delivery starts, since start_deliveries_locked copies it into each
    // delivery.
    s.rtstruct_uid = make_uid(*rng_.lock());
    s.next_at = delay(3, 8);
    log_.add_at(now, "INFO", kPipeline, "RTSTRUCT " + *s.rtstruct_uid + " ready for series " + uid);
  } else if (s.state == "READY_TO_DELIVER") {
    // Growth, not emptiness, shows whether a destination is enabled, as earlier attempts stay in
    // the list. With two old and two new entries the count logged below is 4 - 2 = 2.
    const std::size_t before = s.deliveries.size();
    start_deliveries_locked(s, now);
    if (s.deliveries.size() == before) {
      return fail("DELIVERY_FAILED",
                  "No output destination is enabled; check the outputs of the configuration",
                  kDelivery);
    }
    s.state = "DELIVERING";
    s.next_at = delay(5, 15);
    log_.add_at(now, "INFO", kDelivery,
                "Delivering RTSTRUCT for series " + uid + " to " +
                    std::to_string(s.deliveries.size() - before) + " destination(s)");
  } else if (s.state == "DELIVERING") {
    finish_deliveries_locked(s, now);
  }
}

void Pipeline::requeue_auth_required() {
  std::scoped_lock lock(mutex_);
  int count = 0;
  for (auto& s : series_) {
    // Held series keep waiting. The others get separate delays, which spreads their uploads, and
    // step_locked checks the sign-in again when each comes due.
    if (s.state != "AUTH_REQUIRED" || s.held) continue;
    s.state = "DISCOVERED";
    s.error_message.reset();
    s.updated_us = wall_now_us();
    s.next_at = delay(1, 10);
    ++count;
  }
  if (count > 0) {
    log_.add("INFO", kUpload,
             std::to_string(count) + " series waiting for sign-in queued for upload");
  }
}

// ---------------------------------------------------------------- actions

Result<std::string> Pipeline::retry(const std::string& uid) {
  std::scoped_lock lock(mutex_);
  Series* s = find_locked(uid);
  if (!s) return Error{ErrorKind::not_found, "Series not found"};
  if (!is_failed(s->state)) return Error{ErrorKind::conflict, "Series is not in a failed state"};
  // A copy, because the state is overwritten next and the log line still names the old one.
  const std::string was = s->state;
  s->state = std::string(retry_state(was));
  s->error_message.reset();
  s->updated_us = wall_now_us();
  s->next_at = delay(2, 6);
  log_.add_at(s->updated_us, "INFO", kPipeline,
              "Retry of series " + uid + " queued (was " + was + ")");
  return s->state;
}

// Collects the uids under the lock and releases it before calling retry(), which locks the same
// non-recursive mutex. A series may change or vanish in between, so retry() checks again and only
// its successes are counted.
int Pipeline::retry_failed() {
  std::vector<std::string> uids;
  {
    std::scoped_lock lock(mutex_);
    for (const auto& s : series_) {
      if (is_failed(s.state)) uids.push_back(s.series_uid);
    }
  }
  int count = 0;
  for (const auto& uid : uids) {
    if (retry(uid).ok()) ++count;
  }
  return count;
}

bool Pipeline::paused() const {
  std::scoped_lock lock(mutex_);
  return paused_;
}

void Pipeline::set_paused(bool paused) {
  std::scoped_lock lock(mutex_);
  // Without this, a second pause would move paused_since_ forward and the resume would shift the
  // steps by too little.
  if (paused == paused_) return;
  if (paused) {
    paused_ = true;
    paused_since_ = clock_.now();
    log_.add("INFO", kPipeline, "Pipeline paused from the dashboard");
    return;
  }
  // Resume where each series left off instead of firing every overdue step at once.
  const double shift = clock_.now() - paused_since_;
  for (auto& s : series_) {
    if (s.next_at != kNever) s.next_at += shift;
  }
  if (next_arrival_ != kNever) next_arrival_ += shift;
  paused_ = false;
  log_.add("INFO", kPipeline, "Pipeline resumed from the dashboard");
}

// Works during a pause too: the series found are added and logged at once, but their steps wait
// for the resume.
int Pipeline::rescan() {
  std::scoped_lock lock(mutex_);
  std::vector<std::string> folders;
  for (const auto& source : sources()) {
    if (source.rfind("watch:", 0) == 0) folders.push_back(source);
  }
  if (folders.empty()) {
    log_.add("WARN", kWatcher, "Rescan requested, but no watch folder is enabled");
    return 0;
  }
  // A full list skips the draw as well as the arrivals.
  const int found = series_.size() >= kSeriesCapacity
                        ? 0
                        : rng_.lock()->between(tuning_.rescan_min, tuning_.rescan_max);
  for (int i = 0; i < found; ++i) {
    const std::string folder = rng_.lock()->pick(folders);
    arrive_locked(folder);
  }
  log_.add("INFO", kWatcher,
           "Rescan of " + std::to_string(folders.size()) + " watch folder(s) found " +
               std::to_string(found) + " new series");
  return found;
}

int Pipeline::purge_delivered() {
  std::scoped_lock lock(mutex_);
  std::int64_t freed = 0;
  const auto before = series_.size();
  // Only DELIVERED goes; DELIVERED_UNCONFIRMED stays. The predicate runs once per series, so
  // `freed` counts each size once, and the remaining series keep their order of arrival.
  std::erase_if(series_, [&](const Series& s) {
    if (s.state != "DELIVERED") return false;
    freed += total_bytes_of(s);
    return true;
  });
  const int purged = static_cast<int>(before - series_.size());
  log_.add("INFO", kSpool,
           "Purged " + std::to_string(purged) + " delivered series from the spool (" +
               megabytes(freed) + " freed)");
  return purged;
}

}  // namespace velumo::sim
