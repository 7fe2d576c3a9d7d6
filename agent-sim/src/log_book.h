#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "json_util.h"
#include "result.h"

namespace velumo::sim {

struct LogEntry {
  std::int64_t at_us = 0;
  std::string level;
  std::string target;
  std::string message;
  std::optional<std::string> timestamp_text;  // a test's own timestamp, sent as given
};

// The agent's log: the newest kLogCapacity lines, oldest first. Thread-safe; its lock is the
// innermost of the simulation, held only while a line goes in or out.
class LogBook {
 public:
  // A line stamped with the wall clock now.
  void add(std::string_view level, std::string_view target, std::string message);
  // A line stamped `at_us` (the scenario's history).
  void add_at(std::int64_t at_us, std::string_view level, std::string_view target,
              std::string message);
  // Starts over with `entries` (oldest first).
  void replace(std::deque<LogEntry> entries);

  // The last `lines` lines as /logs/tail's reply.
  Json tail(std::size_t lines) const;
  // The last `lines` lines as text, one a line, for the diagnostics archive.
  std::string text(std::size_t lines) const;
  // ERROR lines stamped at or after `since_us`.
  int errors_since(std::int64_t since_us) const;

  // POST /sim/logs: {"entries": [...], "clear": bool}; checked whole before anything changes.
  Result<void> put(const Json& body);

 private:
  void push_locked(LogEntry entry);

  mutable std::mutex mutex_;
  std::deque<LogEntry> entries_;
};

}  // namespace velumo::sim
