#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "http_types.h"
#include "json_util.h"
#include "result.h"

namespace velumo::sim {

// A failure a test injects with POST /sim/faults: for one path (and method), wait, then answer
// with a status and body of its choosing, or normally when it names no status.
struct FaultRule {
  std::optional<std::string> method;
  std::string path;  // decoded, matched exactly
  std::optional<int> status;
  std::string body;
  std::string content_type;
  int delay_ms = 0;
  std::optional<int> times;  // how often it fires; for ever when absent
};

// The rules in force. Thread-safe; a delay is waited without holding the lock.
class FaultRules {
 public:
  using Sleep = std::function<void(std::chrono::milliseconds)>;

  // Checks a POST /sim/faults body whole: {"rules": [...]}.
  static Result<std::vector<FaultRule>> parse(const Json& body);

  void replace(std::vector<FaultRule> rules);
  // The first rule for `method` on `path`, applied: waits its delay, then returns its reply, or
  // nothing when the request is to be answered normally. A rule whose times run out goes away.
  std::optional<Response> intercept(std::string_view method, std::string_view path);
  // How a delay is waited; a fuzzer must not sleep.
  void set_sleep(Sleep sleep) { sleep_ = std::move(sleep); }

 private:
  std::mutex mutex_;
  std::vector<FaultRule> rules_;
  Sleep sleep_ = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
};

}  // namespace velumo::sim
