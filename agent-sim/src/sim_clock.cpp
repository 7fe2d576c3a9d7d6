/*
 * Keeps simulated time as a number that moves when told to, and runs a thread that reports elapsed
 * wall time. after_wall turns such a span into a target without moving the clock; move_to then
 * makes the step.
 */
#include "sim_clock.h"

#include <algorithm>

namespace velumo::sim {

double SimClock::now() const {
  std::scoped_lock lock(mutex_);
  return now_;
}

bool SimClock::running() const {
  std::scoped_lock lock(mutex_);
  return running_ && speed_ > 0;
}

double SimClock::speed() const {
  std::scoped_lock lock(mutex_);
  return speed_;
}

void SimClock::set(std::optional<bool> running, std::optional<double> speed) {
  std::scoped_lock lock(mutex_);
  if (speed) speed_ = *speed;
  if (running) running_ = *running;
}

std::optional<double> SimClock::after_wall(double wall_seconds) const {
  std::scoped_lock lock(mutex_);
  if (!running_ || speed_ <= 0) return std::nullopt;
  // From 5, two wall seconds at speed 10 give 25.
  return now_ + wall_seconds * speed_;
}

void SimClock::move_to(double t) {
  std::scoped_lock lock(mutex_);
  now_ = std::max(now_, t);
}

Ticker::Ticker(std::chrono::milliseconds interval, Tick tick)
    : interval_(interval), tick_(std::move(tick)) {}

Ticker::~Ticker() { stop(); }

void Ticker::start() {
  thread_ = std::thread([this] {
    auto last = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, interval_, [this] { return stopping_; })) {
      const auto now = std::chrono::steady_clock::now();
      // The tick runs with mutex_ held, so it must not call stop, which would wait for that same
      // lock.
      tick_(std::chrono::duration<double>(now - last).count());
      last = now;
    }
  });
}

void Ticker::stop() {
  {
    std::scoped_lock lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

}  // namespace velumo::sim
