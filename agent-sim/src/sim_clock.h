#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace velumo::sim {

// The simulated clock: simulated seconds since the world started, running `speed` times as fast
// as the wall clock, or stopped (a test then moves it by hand). Thread-safe; reading it never
// waits for the simulation to catch up.
class SimClock {
 public:
  explicit SimClock(double speed) : speed_(speed), running_(speed > 0) {}

  double now() const;
  // Running and at a speed above 0.
  bool running() const;
  double speed() const;
  void set(std::optional<bool> running, std::optional<double> speed);

  // Where the simulation should be after `wall_seconds` more of wall time; nothing while the
  // clock is stopped.
  std::optional<double> after_wall(double wall_seconds) const;
  // Moves to `t`; never backwards.
  void move_to(double t);

 private:
  mutable std::mutex mutex_;
  double now_ = 0;
  double speed_;
  bool running_;
};

// A thread that calls `tick` every `interval` with the wall-clock seconds since the last call,
// until stopped.
class Ticker {
 public:
  using Tick = std::function<void(double wall_seconds)>;
  Ticker(std::chrono::milliseconds interval, Tick tick);
  ~Ticker();
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

  void start();
  // Returns once the thread has ended; a tick under way is finished first.
  void stop();

 private:
  std::chrono::milliseconds interval_;
  Tick tick_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace velumo::sim
