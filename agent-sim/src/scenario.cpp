// Builds the starting world of each scenario: series with a believable history in every state,
// the discovered cache, the sign-in and a log that tells the same story.
#include "scenario.h"

#include <algorithm>
#include <array>

#include "clock_util.h"
#include "defaults.h"
#include "pipeline_rules.h"
#include "pipeline_states.h"

namespace velumo::sim {

// Appends without sorting and drops from the front once the log is full. Callers must therefore
// add lines from oldest to newest, or the wrong ones are lost.
void World::add_log(std::int64_t at_us, std::string_view level, std::string_view target,
                    std::string message) {
  log.push_back({at_us, std::string(level), std::string(target), std::move(message), std::nullopt});
  while (log.size() > kLogCapacity) log.pop_front();
}

std::optional<Scenario> parse_scenario(std::string_view name) {
  if (name == "demo") return Scenario::demo;
  if (name == "empty") return Scenario::empty;
  if (name == "busy") return Scenario::busy;
  return std::nullopt;
}

std::string_view scenario_name(Scenario scenario) {
  switch (scenario) {
    case Scenario::demo: return "demo";
    case Scenario::empty: return "empty";
    case Scenario::busy: return "busy";
  }
  // Reached just for a value outside the enumerators; it gives such a value a name.
  return "demo";
}

namespace {

constexpr std::int64_t kSecond = kMicrosPerSecond;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;

// A log line waiting to be put in time order. The histories of different series overlap, so their
// lines cannot go straight into the log.
struct Pending {
  std::int64_t at;
  std::string level;
  std::string target;
  std::string message;
};

// Generates series and discovered items directly into the world but holds their log lines back
// until flush is called. It keeps a reference to the world, which must outlive it, and reads the
// configuration once, at construction. The random draws share the world's generator, so adding or
// reordering a draw changes what is generated after it.
class HistoryBuilder {
 public:
  HistoryBuilder(World& world, const Json& config, std::int64_t now)
      : world_(world), now_(now), sources_(sources_of(config)),
        destinations_(destinations_of(config)) {
    // Gives add a source to pick from when the configuration has none enabled.
    if (sources_.empty()) sources_.push_back("watch:/Users/Shared/Velumo/Inbox/CT");
  }

  // A series that has reached `state`, with its history ending between `min_age` and `max_age`
  // before now.
  void add(const std::string& state, std::int64_t min_age, std::int64_t max_age) {
    Rng& rng = world_.rng;
    const std::string& source = rng.pick(sources_);
    // Steps the series went through, with their durations in seconds; a setback takes the
    // time of the step it happened in.
    const bool setback = is_setback(state);
    // For a regular state this is its own position, for a setback the step that was interrupted.
    // An unknown state gives 0 and so gets no steps, just an arrival.
    const std::size_t reached = stopped_at(state);
    // Entry i is the range of time between position i and position i + 1 of kPipelineOrder, so the
    // array has one entry fewer than there are steps.
    static const std::array<std::pair<int, int>, kPipelineSteps - 1> durations = {
        {{55, 75}, {25, 140}, {4, 20}, {60, 320}, {4, 30}, {8, 60}}};
    std::vector<std::int64_t> step_len;
    std::int64_t total = 0;
    // PROCESSING has position 3 and takes 3 steps. PROCESSING_FAILED also stopped at 3 but takes
    // 4, the last being the time spent before it failed. The limit keeps the index within the
    // durations.
    const std::size_t steps = std::min(setback ? reached + 1 : reached, durations.size());
    for (std::size_t i = 0; i < steps; ++i) {
      const auto [lo, hi] = durations[i];
      step_len.push_back(rng.between(lo, hi) * kSecond);
      total += step_len.back();
    }
    // Picks when the history ends. The durations are then subtracted to find the arrival, so the
    // last event falls inside the requested age however long the steps took.
    const std::int64_t end =
        now_ - rng.between(static_cast<int>(min_age / kSecond), static_cast<int>(max_age / kSecond)) * kSecond;
    std::int64_t t = end - total;

    Series s = make_series(rng, source, t);
    log(t, "INFO", source.rfind("scp:", 0) == 0 ? kScp : kWatcher, arrival_message(s));

    for (std::size_t i = 0; i < steps; ++i) {
      // The time moves on before the setback test, so a failure is stamped at the end of the step
      // it broke. PROCESSING_FAILED enters positions 1 to 3, then leaves the loop with t equal to
      // `end`.
      t += step_len[i];
      if (setback && i + 1 == steps) break;  // the step that went wrong
      enter(s, i + 1, t);                    // into the state this step leads to
    }
    if (setback) fail(s, state, t);
    // Neither enter nor fail sets the state, so it is assigned here, after they have filled in the
    // RTSTRUCT, the deliveries and the error.
    s.state = state;
    s.updated_us = t;
    if (in_flight(state)) {
      // The next step comes soon after the simulation starts.
      s.next_at = rng.real(3, state == kPipelineOrder[0] ? 40 : 25);
    }
    world_.series.push_back(std::move(s));
  }

  // Adds items dated between 5 minutes and 20 days ago (60 * 24 * 20 = 28,800 minutes). With a
  // missing_ratio of 1 or more the gaps are dealt out in turn, otherwise at random.
  void add_discovered(int count, double missing_ratio) {
    Rng& rng = world_.rng;
    for (int i = 0; i < count; ++i) {
      const std::int64_t at = now_ - rng.between(5, 60 * 24 * 20) * kMinute;
      Json item = make_discovered_item(rng, world_.next_discovered_id++, at);
      // Some items lack identifying values, as the cloud sometimes has them.
      const int which = missing_ratio >= 1 ? i % 6 : (rng.chance(missing_ratio) ? rng.between(0, 5) : -1);
      // Cases 0 and -1 leave the item whole. At ratio 1, 14 items run through 0 to 5 twice and end
      // with 0 and 1, so each kind of gap appears at least twice. At ratio 0.1 about one item in
      // twelve has a gap, since one of the six cases changes nothing.
      switch (which) {
        case 1: item.erase("patient_name"); break;
        case 2: item["accession_number"] = nullptr; break;
        case 3: item.erase("study_date"); item["patient_id"] = nullptr; break;
        case 4: item["patient_name"] = ""; break;
        case 5: item.erase("updated_at"); break;
        default: break;
      }
      // Reads series_uid after the edits above, so none of those cases may remove it.
      log(at, "INFO", kSync, "Discovered RTSTRUCT " + item["series_uid"].get<std::string>() +
                                 " for a study not sent from this workstation; cached for manual delivery");
      world_.discovered.push_back(std::move(item));
    }
  }

  void log(std::int64_t at, std::string level, std::string target, std::string message) {
    pending_.push_back({at, std::move(level), std::move(target), std::move(message)});
  }

  // Writes the collected history to the log in time order.
  void flush() {
    // The stable sort keeps lines with the same time in the order they were queued, such as the
    // "Stored" lines of one series, which share a single timestamp.
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const Pending& a, const Pending& b) { return a.at < b.at; });
    // Oldest first, as add_log requires: if the history exceeds the capacity, the earliest lines
    // are the ones dropped.
    for (auto& p : pending_) world_.add_log(p.at, p.level, p.target, std::move(p.message));
    pending_.clear();
  }

 private:
  // Cuts the prefix off the source: 4 characters for "scp:" and otherwise 6 for "watch:". The
  // sources come from sources_of or the constructor's fallback, so they begin with one of the two.
  static std::string arrival_message(const Series& s) {
    const std::string files = std::to_string(s.instance_count.value_or(0)) + " files (" +
                              s.modality.value_or("?") + ")";
    if (s.source.rfind("scp:", 0) == 0) {
      return "Association from " + s.source.substr(4) + " released: series " + s.series_uid +
             ", " + files;
    }
    return "Series " + s.series_uid + " complete: " + files + " in " + s.source.substr(6);
  }

  // Records what reaching position `into` of kPipelineOrder brings with it. The positions must be
  // entered in order, because later ones use what earlier ones made. Position 0 has no case, as
  // add logs the arrival itself.
  void enter(Series& s, std::size_t into, std::int64_t t) {
    Rng& rng = world_.rng;
    switch (into) {
      case 1:
        log(t, "INFO", kUpload, "Uploading series " + s.series_uid + " (" +
                                    std::to_string(s.instance_count.value_or(0)) + " files)");
        break;
      case 2:
        log(t, "INFO", kUpload, "Upload of series " + s.series_uid + " finished (" +
                                    megabytes(total_bytes_of(s)) + ")");
        break;
      case 3:
        log(t, "INFO", kPipeline, "Series " + s.series_uid + " accepted for segmentation");
        break;
      case 4:
        // Set here, before position 5 copies it into each delivery as its sop_uid.
        s.rtstruct_uid = make_uid(rng);
        log(t, "INFO", kPipeline, "RTSTRUCT " + *s.rtstruct_uid + " ready for series " + s.series_uid);
        break;
      case 5:
        // Opens one delivery for each configured destination. Position 6 later completes these
        // same entries, and fail settles them when the delivery goes wrong.
        for (const auto& d : destinations_) {
          s.deliveries.push_back({world_.next_delivery_id++, d.delivery_type, d.destination,
                                  s.rtstruct_uid, "in_progress", t, std::nullopt, std::nullopt});
        }
        log(t, "INFO", kDelivery, "Delivering RTSTRUCT for series " + s.series_uid + " to " +
                                      std::to_string(s.deliveries.size()) + " destination(s)");
        break;
      case 6:
        for (auto& d : s.deliveries) {
          d.status = "completed";
          d.finished_us = t;
          log(t, "INFO", kDelivery, "Stored RTSTRUCT " + s.rtstruct_uid.value_or("") + " at " + d.destination);
        }
        break;
      default: break;
    }
  }

  // Gives the series the traces of its setback: an error text, a log line and, for deliveries, the
  // outcome at each destination. The last branch takes whatever the first three do not name, so a
  // new kind of setback needs its own branch before it.
  void fail(Series& s, const std::string& failure, std::int64_t t) {
    Rng& rng = world_.rng;
    if (failure == "UPLOAD_FAILED") {
      s.error_message = upload_error(rng);
      log(t, "ERROR", kUpload, *s.error_message + " (series " + s.series_uid + ")");
    } else if (failure == "PROCESSING_FAILED") {
      s.error_message = processing_error(rng);
      log(t, "ERROR", kPipeline, *s.error_message + " (series " + s.series_uid + ")");
    } else if (failure == "AUTH_REQUIRED") {
      s.error_message = "Not signed in to the Velumo cloud; the upload waits for device sign-in";
      log(t, "WARN", kUpload, "Series " + s.series_uid + " waits for sign-in: no valid cloud session");
    } else {
      // Delivery: one destination fails or stays unconfirmed, the others succeed.
      if (s.deliveries.empty()) {
        // With no destination configured, position 5 opened no delivery. One is added so that the
        // setback has something to show and size() - 1 below cannot wrap around.
        s.deliveries.push_back({world_.next_delivery_id++, "dicom_scu", "TPS_MAIN@10.20.1.15:104",
                                s.rtstruct_uid, "in_progress", t, std::nullopt, std::nullopt});
      }
      // Chooses the delivery that goes wrong: the last "dicom_scu" one, or the last of the list
      // when there is none. For a folder followed by two SCU destinations this is index 2, and the
      // other two complete.
      std::size_t odd = s.deliveries.size() - 1;
      for (std::size_t i = 0; i < s.deliveries.size(); ++i) {
        if (s.deliveries[i].delivery_type == "dicom_scu") odd = i;
      }
      for (std::size_t i = 0; i < s.deliveries.size(); ++i) {
        Delivery& d = s.deliveries[i];
        d.finished_us = t;
        if (i != odd) {
          d.status = "completed";
          log(t, "INFO", kDelivery, "Stored RTSTRUCT " + s.rtstruct_uid.value_or("") + " at " + d.destination);
        } else if (failure == "DELIVERY_FAILED") {
          d.status = "failed";
          d.error = d.delivery_type == "folder" ? folder_delivery_error(rng, d.destination)
                                                : scu_delivery_error(rng, d.destination);
          // The series repeats the error of its failed delivery. An unconfirmed delivery leaves
          // both errors unset and shows in the status alone.
          s.error_message = d.error;
          log(t, "ERROR", kDelivery, *d.error + " (series " + s.series_uid + ")");
        } else {
          d.status = "unconfirmed";
          log(t, "WARN", kDelivery, "RTSTRUCT " + s.rtstruct_uid.value_or("") + " sent to " + d.destination +
                                        " but storage commitment was not confirmed");
        }
      }
    }
  }

  World& world_;
  std::int64_t now_;
  std::vector<std::string> sources_;
  std::vector<Destination> destinations_;
  std::vector<Pending> pending_;
};

// Must run after the history has been flushed, because it writes straight to the log. Its lines
// start 2 seconds before now, while the newest generated event is at least 5 seconds old, so the
// log stays in time order.
void startup_lines(World& world, const Json& config, std::int64_t now, Scenario scenario) {
  std::int64_t t = now - 2 * kSecond;
  world.add_log(t, "INFO", kService, "Velumo Service starting (scenario " +
                                         std::string(scenario_name(scenario)) + ")");
  for (const auto& source : sources_of(config)) {
    // Each line is 20 milliseconds after the one before. The time also advances for SCP sources,
    // which get no line of their own here.
    t += 20'000;
    if (source.rfind("watch:", 0) == 0) {
      world.add_log(t, "INFO", kWatcher, "Watching " + source.substr(6));
    }
  }
  if (const auto scp = config["inputs"].find("dicom_scp"); scp != config["inputs"].end() &&
                                                           scp->is_object()) {
    t += 20'000;
    world.add_log(t, "INFO", kScp, "DICOM SCP listening on " + scp->value("bind_addr", std::string("0.0.0.0")) +
                                       ":" + scp->value("port", Json(11116)).dump() + " as " +
                                       scp->value("ae_title", std::string("VELUMO")));
  }
  t += 20'000;
  world.add_log(t, "DEBUG", kService, "Spool at /Users/Shared/Velumo/Spool, 41.7 GB free");
  // Reports the sign-in as it stands, so a scenario that signs in must do so before this point.
  if (!world.auth.authenticated) {
    world.add_log(t + 1000, "WARN", kAuth, "Not signed in: uploads wait until the workstation is signed in");
  } else {
    world.add_log(t + 1000, "INFO", kAuth, "Cloud session restored for " + world.auth.email.value_or(""));
  }
}

// Sets the flag, the identity and the expiry together, so that a signed-in world has all of them.
// The session is counted from `now`.
void sign_in(World& world, std::int64_t now) {
  world.auth.authenticated = true;
  world.auth.email = simulated_account().email;
  world.auth.hospital_id = simulated_account().hospital_id;
  world.auth.expires_at = iso_timestamp(now + kSessionLifetimeSecs * kSecond, 0);
}

}  // namespace

// Replaces the tuning and adds series, items and log lines to what the world already holds; it
// clears nothing. The order matters: the scenario fills the builder, flush writes the history, and
// the startup lines come last as the newest entries.
void populate(World& world, Scenario scenario, const Json& config, std::int64_t now_us) {
  HistoryBuilder history(world, config, now_us);
  switch (scenario) {
    case Scenario::empty:
      // Adds no series or items, so the log receives nothing but the startup lines.
      world.tuning = Tuning{};
      break;

    case Scenario::demo: {
      world.tuning = Tuning{45, 120, 1, 3};
      // The counts add up to 47 series, and the anonymised one below makes 48. This scenario does
      // not sign in, which fits the series waiting in AUTH_REQUIRED.
      const std::vector<std::pair<const char*, int>> mix = {
          {"DELIVERED", 20},        {"AUTH_REQUIRED", 4},     {"DISCOVERED", 3},
          {"UPLOADING", 2},         {"UPLOADED", 2},          {"PROCESSING", 4},
          {"READY_TO_DELIVER", 2},  {"DELIVERING", 2},        {"DELIVERED_UNCONFIRMED", 2},
          {"UPLOAD_FAILED", 2},     {"PROCESSING_FAILED", 2}, {"DELIVERY_FAILED", 2},
      };
      for (const auto& [state, count] : mix) {
        for (int i = 0; i < count; ++i) {
          // Series still moving get a last event at most 3 minutes old, so that they look as if
          // work on them were going on now.
          if (in_flight(state)) {
            history.add(state, 5 * kSecond, 3 * kMinute);
          } else if (std::string_view(state) == "AUTH_REQUIRED" || (is_failed(state) && i == 0)) {
            // Recent enough to show among the last lines of the log.
            history.add(state, 1 * kMinute, 6 * kMinute);
          } else {
            history.add(state, 20 * kMinute, 10 * kHour);
          }
        }
      }
      // An anonymised QA series: no patient, no description.
      history.add("DELIVERED", 3 * kHour, 5 * kHour);
      // back() is the series just added, since add appends at the end. No other add may come
      // between.
      world.series.back().patient_name = std::nullopt;
      world.series.back().patient_id = std::nullopt;
      world.series.back().description = std::nullopt;
      history.add_discovered(14, 1.0);
      break;
    }

    case Scenario::busy: {
      world.tuning = Tuning{5, 15, 2, 5};
      // Done before startup_lines runs, which then logs a restored session instead of a missing
      // sign-in.
      sign_in(world, now_us);
      const std::vector<std::pair<const char*, int>> weights = {
          {"DELIVERED", 60},        {"DISCOVERED", 4},        {"UPLOADING", 5},
          {"UPLOADED", 3},          {"PROCESSING", 8},        {"READY_TO_DELIVER", 2},
          {"DELIVERING", 3},        {"DELIVERED_UNCONFIRMED", 4}, {"UPLOAD_FAILED", 3},
          {"PROCESSING_FAILED", 3}, {"DELIVERY_FAILED", 3},   {"AUTH_REQUIRED", 2},
      };
      int weight_sum = 0;
      // The weights add up to 100, so each can be read as a percentage of the random draws below.
      for (const auto& w : weights) weight_sum += w.second;
      // Every state at least three times, the rest drawn by weight.
      for (const auto& w : weights) {
        // Twelve states with three series each make 36, so rare states are present whatever the
        // draws give. The loop after this one adds the other 204, for 240 in all.
        for (int i = 0; i < 3; ++i) history.add(w.first, 10 * kSecond, 20 * kHour);
      }
      for (int i = static_cast<int>(weights.size()) * 3; i < 240; ++i) {
        int pick = world.rng.between(1, weight_sum);
        for (const auto& w : weights) {
          // Subtracts the weights in turn until the draw is used up. A draw of 63 leaves 3 after
          // DELIVERED (60) and -1 after DISCOVERED (4), which picks DISCOVERED. A draw cannot
          // exceed the sum, so one entry always matches.
          if ((pick -= w.second) <= 0) {
            const bool moving = in_flight(w.first);
            history.add(w.first, moving ? 5 * kSecond : 10 * kMinute,
                        moving ? 4 * kMinute : 22 * kHour);
            break;
          }
        }
      }
      history.add_discovered(130, 0.1);
      // The long log of a busy day: routine lines between the events.
      static const std::vector<std::pair<const char*, const char*>> routine = {
          {"DEBUG", "Watch folder scan took 14 ms: no new files"},
          {"DEBUG", "Heartbeat to the cloud answered in 86 ms"},
          {"TRACE", "IPC GET /status/summary answered in 0.4 ms"},
          {"DEBUG", "Spool usage 18.2 GB of 50 GB"},
          {"TRACE", "Chunk upload window: 4 in flight, 0 queued"},
          {"DEBUG", "Token refresh not needed: 7 h 12 min left"},
      };
      for (int i = 0; i < 1900; ++i) {
        const auto& [level, message] = world.rng.pick(routine);
        // Queued in the builder and not added to the log directly, so that flush can mix these
        // lines with the events by time. They fall between 30 seconds and 23 hours before now.
        history.log(now_us - world.rng.between(30, 23 * 3600) * kSecond, level,
                    i % 3 == 0 ? kService : kWatcher, message);
      }
      break;
    }
  }
  history.flush();
  startup_lines(world, config, now_us, scenario);
}

}  // namespace velumo::sim
