#include "core/page_recovery.h"

#include <gtest/gtest.h>

#include <vector>

namespace velumo {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Ends at the given seconds from a fixed start; the delay each one gets.
std::vector<milliseconds> delays_for(std::initializer_list<int> at_seconds) {
  PageRecovery recovery;
  const auto start = PageRecovery::Clock::time_point{} + std::chrono::hours(1);
  std::vector<milliseconds> delays;
  for (int s : at_seconds) delays.push_back(recovery.delay_after_end(start + seconds(s)));
  return delays;
}

TEST(PageRecovery, ReloadsAtOnceUnlessThePageKeepsEndingThenBacksOffAndKeepsTrying) {
  const milliseconds now{0};
  const milliseconds later = PageRecovery::kBackOff;
  const struct {
    const char* what;
    std::initializer_list<int> ends;
    std::vector<milliseconds> delays;
  } cases[] = {
      {"one end", {0}, {now}},
      {"ends far apart, over weeks", {0, 3600, 7200, 600000}, {now, now, now, now}},
      {"a third end within a minute waits", {0, 5, 10}, {now, now, later}},
      // At most two loads at once in any minute, then one each back-off.
      {"a page that ends as it loads is retried, never in a tight loop",
       {0, 1, 2, 33, 64, 65},
       {now, now, later, later, now, later}},
      {"the burst is counted over the last minute only", {0, 30, 61, 80}, {now, now, now, later}},
      {"quiet for a minute: at once again", {0, 1, 2, 62, 200}, {now, now, later, now, now}},
  };
  for (const auto& c : cases) EXPECT_EQ(delays_for(c.ends), c.delays) << c.what;
}

}  // namespace
}  // namespace velumo
