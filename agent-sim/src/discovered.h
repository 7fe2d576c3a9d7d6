#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "json_util.h"
#include "log_book.h"
#include "result.h"
#include "service_config.h"

namespace velumo::sim {

// RTSTRUCTs the cloud holds for studies this workstation never sent, waiting for an operator
// to deliver them. Items are kept verbatim (tests leave members out on purpose). Thread-safe.
class DiscoveredCache {
 public:
  DiscoveredCache(ConfigStore& config, LogBook& log) : config_(config), log_(log) {}

  void replace(std::vector<Json> items, std::int64_t next_id);

  Json list(std::size_t limit) const;  // GET /discovered: newest first
  Json all() const;                    // in order of discovery, for the diagnostics archive
  // POST /actions/deliver-discovered/{uid}: the item leaves the cache.
  Result<void> deliver(const std::string& series_uid);
  // POST /sim/discovered: creates or replaces items by series_uid; assigns missing ids.
  Result<void> put(const Json& body);

 private:
  ConfigStore& config_;
  LogBook& log_;
  mutable std::mutex mutex_;
  std::vector<Json> items_;  // in order of discovery
  std::int64_t next_id_ = 1;
};

}  // namespace velumo::sim
