#pragma once

// Every tunable of the substitute agent in one place: threads, time-outs, limits and sizes.
// Values that the HTTP contract names (the 1 MiB body limit, the list caps, the ranges of the
// /sim controls) are part of that contract; change them only together with the README.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace velumo::sim {

// ------------------------------------------------------------------ identity and ports

// The version /health reports unless a test changes it.
inline constexpr const char* kAgentVersion = "2.4.0-sim";

// Where the agent listens when no --port is given: the first free port of the range the
// dashboard probes.
inline constexpr int kFirstPort = 19400;
inline constexpr int kLastPort = 19410;

// ------------------------------------------------------------------ HTTP server

// Browsers keep several idle keep-alive connections each.
inline constexpr int kWorkerThreads = 24;
inline constexpr int kKeepAliveTimeoutSecs = 2;

// The largest request body accepted; a configuration document is a few kilobytes.
inline constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

// How long a browser may keep the answer to a CORS preflight.
inline constexpr int kPreflightMaxAgeSecs = 600;

// How the start waits for its own listener to answer before it reports a failed start.
inline constexpr int kListenerProbeConnectSecs = 2;
inline constexpr int kListenerProbeReadSecs = 5;

// ------------------------------------------------------------------ request parsing

// Outside JSON nested deeper than this is refused before parsing.
inline constexpr int kMaxJsonNesting = 64;

// Query parameters: the largest page of any list, and the defaults of each list.
inline constexpr std::size_t kMaxListLimit = 1000;
inline constexpr std::size_t kMaxListOffset = 1'000'000'000;
inline constexpr std::size_t kDefaultSeriesLimit = 50;
inline constexpr std::size_t kDefaultDiscoveredLimit = 100;
inline constexpr std::size_t kDefaultLogLines = 50;
// Longer digit strings are refused rather than overflowing.
inline constexpr std::size_t kMaxCountDigits = 18;

// How much of a refused Origin goes into the log line.
inline constexpr std::size_t kLoggedOriginChars = 200;

// ------------------------------------------------------------------ simulated world

// Oldest lines are dropped beyond this many.
inline constexpr std::size_t kLogCapacity = 10000;
// Arrivals and rescans stop adding series beyond this many.
inline constexpr std::size_t kSeriesCapacity = 5000;
// How far back /status/summary counts ERROR lines.
inline constexpr std::int64_t kErrorWindowSecs = 86'400;
// Lines of the log the diagnostics archive carries.
inline constexpr std::size_t kDiagnosticsLogLines = 2000;

// The simulated clock: how often the ticker moves it, and its range of speeds.
inline constexpr std::chrono::milliseconds kTickInterval{100};
inline constexpr double kMaxSpeed = 1000;
// The longest single POST /sim/advance, in simulated seconds.
inline constexpr double kMaxAdvanceSecs = 86'400;

// The watcher's "Scanned ..." line: the first comes this long after a start, then every
// behavior.poll_interval_secs of the configuration, but never more often than the minimum.
inline constexpr double kFirstPollLogSecs = 30;
inline constexpr double kDefaultPollIntervalSecs = 30;
inline constexpr double kMinPollIntervalSecs = 5;

// Device sign-in, in simulated seconds: how long a code stays valid, how often the page is told
// to poll, how long the simulated operator takes to approve.
inline constexpr int kDeviceCodeLifetimeSecs = 600;
inline constexpr int kDevicePollIntervalSecs = 5;
inline constexpr double kApproveDelaySecs = 20;
// How long a granted session lasts, in wall-clock seconds.
inline constexpr std::int64_t kSessionLifetimeSecs = 8 * 3600;

// ------------------------------------------------------------------ /sim controls

inline constexpr std::int64_t kMaxPlacedInstanceCount = 10000;
inline constexpr std::int64_t kMaxFaultDelayMs = 30000;
inline constexpr std::int64_t kMaxFaultTimes = 1'000'000;

}  // namespace velumo::sim
