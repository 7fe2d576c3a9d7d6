#pragma once

#include <cstdint>
#include <string>

namespace velumo::sim {

// Wall-clock time in microseconds since the Unix epoch.
std::int64_t wall_now_us();

// Makes wall_now_us() return `us` from now on (0 lets it run again), so that a fuzzer's runs
// repeat exactly. Never used by the agent itself.
void stop_wall_clock_at(std::int64_t us);

// ISO 8601 in UTC with a "T" and a final "Z"; `fraction_digits` is 0, 3 or 6.
std::string iso_timestamp(std::int64_t us, int fraction_digits = 3);

// The UTC calendar date as YYYY-MM-DD.
std::string iso_date(std::int64_t us);

constexpr std::int64_t kMicrosPerSecond = 1'000'000;

}  // namespace velumo::sim
