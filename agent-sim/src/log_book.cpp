/*
 * Keeps a bounded list of log entries and renders the newest of them as JSON or plain text.
 * Entries arrive singly, as a whole new list, or in a JSON body that is checked before anything
 * changes. Each way in drops the oldest entries beyond kLogCapacity, and one mutex guards the list
 * for readers and writers alike.
 */
#include "log_book.h"

#include <algorithm>

#include "body_checks.h"
#include "clock_util.h"
#include "defaults.h"

namespace velumo::sim {

namespace {

// A timestamp given as text is shown exactly as it came; otherwise at_us is formatted.
std::string timestamp_of(const LogEntry& e) {
  return e.timestamp_text ? *e.timestamp_text : iso_timestamp(e.at_us, 6);
}

Result<void> check_entries(const Json& body) {
  if (!body.is_object()) return invalid("body must be a JSON object");
  if (auto r = only_members(body, "body", {"entries", "clear"}); !r) return r;
  if (auto r = bool_member(body, "body", "clear"); !r) return r;
  const auto entries = body.find("entries");
  // A body without entries is valid, so {"clear": true} alone can empty the log.
  if (entries == body.end()) return {};
  if (!entries->is_array()) return invalid("entries must be an array");
  for (std::size_t i = 0; i < entries->size(); ++i) {
    const Json& e = (*entries)[i];
    const std::string where = "entries[" + std::to_string(i) + "]";
    if (!e.is_object()) return invalid(where + " must be an object");
    if (auto r = only_members(e, where, {"level", "target", "message", "timestamp"}); !r) return r;
    // Presence is tested here for the two required members; the loop below then checks the type of
    // all four.
    if (!e.contains("level") || !e.contains("message")) {
      return invalid(where + " needs level and message");
    }
    for (const char* key : {"level", "target", "message", "timestamp"}) {
      if (auto r = string_member(e, where, key, false); !r) return r;
    }
  }
  return {};
}

}  // namespace

void LogBook::add(std::string_view level, std::string_view target, std::string message) {
  add_at(wall_now_us(), level, target, std::move(message));
}

// Entries stay in the order of the calls and are not sorted by at_us, so "newest" means last
// added.
void LogBook::add_at(std::int64_t at_us, std::string_view level, std::string_view target,
                     std::string message) {
  std::scoped_lock lock(mutex_);
  push_locked({at_us, std::string(level), std::string(target), std::move(message), std::nullopt});
}

// The caller must already hold mutex_; locking it again here would be undefined, as put calls this
// in a loop under its own lock.
void LogBook::push_locked(LogEntry entry) {
  entries_.push_back(std::move(entry));
  while (entries_.size() > kLogCapacity) entries_.pop_front();
}

void LogBook::replace(std::deque<LogEntry> entries) {
  std::scoped_lock lock(mutex_);
  entries_ = std::move(entries);
  while (entries_.size() > kLogCapacity) entries_.pop_front();
}

Json LogBook::tail(std::size_t lines) const {
  std::scoped_lock lock(mutex_);
  Json entries = Json::array();
  // Capping n keeps the start index from wrapping below zero: with 5 entries, 2 lines start at
  // index 3, and 10 lines start at 0.
  const std::size_t n = std::min(lines, entries_.size());
  for (std::size_t i = entries_.size() - n; i < entries_.size(); ++i) {
    const LogEntry& e = entries_[i];
    Json j;
    j["timestamp"] = timestamp_of(e);
    j["level"] = e.level;
    j["target"] = e.target;
    j["message"] = e.message;
    entries.push_back(std::move(j));
  }
  Json j;
  j["entries"] = std::move(entries);
  return j;
}

std::string LogBook::text(std::size_t lines) const {
  std::scoped_lock lock(mutex_);
  std::string out;
  const std::size_t n = std::min(lines, entries_.size());
  for (std::size_t i = entries_.size() - n; i < entries_.size(); ++i) {
    const LogEntry& e = entries_[i];
    out += timestamp_of(e) + " " + e.level + " " + e.target + ": " + e.message + "\n";
  }
  return out;
}

// Scans the whole list because times need not ascend. The level must be exactly "ERROR", and an
// entry from put counts by its arrival, whatever its timestamp text says.
int LogBook::errors_since(std::int64_t since_us) const {
  std::scoped_lock lock(mutex_);
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [&](const LogEntry& e) {
    return e.level == "ERROR" && e.at_us >= since_us;
  }));
}

Result<void> LogBook::put(const Json& body) {
  // The whole body is checked before the lock is taken, so a bad entry leaves the log untouched,
  // even with clear set.
  if (auto checked = check_entries(body); !checked) return checked;
  std::scoped_lock lock(mutex_);
  // Clearing comes before the new entries are added, so one body can replace the log's content.
  if (body.value("clear", false)) entries_.clear();
  const auto entries = body.find("entries");
  if (entries == body.end()) return {};
  // One reading of the clock serves the whole batch, so its entries share the same at_us.
  const std::int64_t now = wall_now_us();
  for (const Json& e : *entries) {
    LogEntry entry{now, e["level"].get<std::string>(),
                   e.value("target", std::string("velumo::sim")), e["message"].get<std::string>(),
                   std::nullopt};
    if (e.contains("timestamp")) entry.timestamp_text = e["timestamp"].get<std::string>();
    push_locked(std::move(entry));
  }
  return {};
}

}  // namespace velumo::sim
