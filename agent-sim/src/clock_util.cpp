/*
 * Turns a microsecond count since the Unix epoch into UTC text, and supplies that count from the
 * system clock or from one atomic override. Both formatters go through utc_of, which splits the
 * count into a calendar time and a fraction that is not negative, so times before 1970 format
 * correctly too.
 */
#include "clock_util.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace velumo::sim {

namespace {
std::atomic<std::int64_t> stopped_at_us{0};
}  // namespace

void stop_wall_clock_at(std::int64_t us) { stopped_at_us.store(us, std::memory_order_relaxed); }

std::int64_t wall_now_us() {
  using namespace std::chrono;
  // Zero means the clock runs, so the epoch instant itself cannot be used as a stopped time.
  if (const std::int64_t stopped = stopped_at_us.load(std::memory_order_relaxed)) return stopped;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

namespace {

std::tm utc_of(std::int64_t us, std::int64_t& micros_out) {
  std::int64_t secs = us / kMicrosPerSecond;
  std::int64_t micros = us % kMicrosPerSecond;
  // C++ division truncates toward zero, so a time before 1970 can leave a negative remainder.
  // Borrowing one second repairs it: -1 starts as secs 0, micros -1 and becomes secs -1, micros
  // 999999, the last instant of 1969.
  if (micros < 0) {
    micros += kMicrosPerSecond;
    secs -= 1;
  }
  micros_out = micros;
  const auto t = static_cast<std::time_t>(secs);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return tm;
}

}  // namespace

std::string iso_timestamp(std::int64_t us, int fraction_digits) {
  std::int64_t micros = 0;
  const std::tm tm = utc_of(us, micros);
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900,
                        tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (fraction_digits == 3) {
    // The fraction is cut, not rounded: 999999 micros print as .999, so the seconds already
    // written never need a carry.
    n += std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), ".%03lld",
                       static_cast<long long>(micros / 1000));
  } else if (fraction_digits == 6) {
    n += std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), ".%06lld",
                       static_cast<long long>(micros));
  }
  std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), "Z");
  return buf;
}

std::string iso_date(std::int64_t us) {
  std::int64_t micros = 0;
  const std::tm tm = utc_of(us, micros);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

}  // namespace velumo::sim
