/*
 * Words a page process's end for the log and derives the reload delay from the times of recent
 * ends.
 */
#include "core/page_recovery.h"

namespace velumo {

std::string_view describe_page_process_end(PageProcessEnd reason) {
  switch (reason) {
    case PageProcessEnd::kCrashed:
      return "crashed";
    case PageProcessEnd::kMemoryLimit:
      return "went over its memory limit";
    case PageProcessEnd::kEnded:
      break;
  }
  return "was ended";
}

std::chrono::milliseconds PageRecovery::delay_after_end(Clock::time_point now) {
  // An end exactly 60 s old no longer counts: after ends at 0, 1 and 2 s, one at 62 s finds the
  // list empty.
  while (!recent_ends_.empty() && now - recent_ends_.front() >= kBurstWindow) {
    recent_ends_.pop_front();
  }
  recent_ends_.push_back(now);
  if (recent_ends_.size() < kBurst) return std::chrono::milliseconds{0};
  return kBackOff;
}

}  // namespace velumo
