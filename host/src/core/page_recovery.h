#pragma once

#include <chrono>
#include <deque>
#include <string_view>

namespace velumo {

// Why the web engine's process behind a window's page went away.
enum class PageProcessEnd { kCrashed, kMemoryLimit, kEnded };

// Words for the log line: "crashed", "went over its memory limit", "was ended".
std::string_view describe_page_process_end(PageProcessEnd reason);

// A window whose page's process went away shows nothing until its page is loaded again. The
// dashboard is left open for weeks, so it is loaded again by itself: at once, unless it went away
// kBurst times within kBurstWindow, then after kBackOff, so a page that ends as it loads is not
// restarted in a tight loop (and is still tried again later: the cause may pass).
class PageRecovery {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kBurst = 3;
  static constexpr std::chrono::seconds kBurstWindow{60};
  static constexpr std::chrono::seconds kBackOff{30};

  // How long to wait before loading the page again, for an end at `now`.
  std::chrono::milliseconds delay_after_end(Clock::time_point now);

 private:
  std::deque<Clock::time_point> recent_ends_;  // within kBurstWindow of the last one, oldest first
};

}  // namespace velumo
