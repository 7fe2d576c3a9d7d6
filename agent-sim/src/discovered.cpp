/*
 * Keeps a list of JSON items in order of discovery behind one mutex, with a counter for the ids it
 * hands out. Tests and scenarios fill it through put and replace, list and all return copies, and
 * deliver removes an item and logs the delivery. The config store and the log are called with the
 * mutex held, so neither may call back into this cache.
 */
#include "discovered.h"

#include <algorithm>

#include "body_checks.h"
#include "pipeline_rules.h"

namespace velumo::sim {

void DiscoveredCache::replace(std::vector<Json> items, std::int64_t next_id) {
  std::scoped_lock lock(mutex_);
  items_ = std::move(items);
  next_id_ = next_id;
}

Json DiscoveredCache::list(std::size_t limit) const {
  std::scoped_lock lock(mutex_);
  Json items = Json::array();
  for (auto it = items_.rbegin(); it != items_.rend() && items.size() < limit; ++it) {
    items.push_back(*it);
  }
  Json j;
  j["items"] = std::move(items);
  // The total ignores the limit: with five items and a limit of 2, the reply holds the fifth and
  // fourth items and a total of 5.
  j["total"] = items_.size();
  return j;
}

Json DiscoveredCache::all() const {
  std::scoped_lock lock(mutex_);
  return items_;
}

Result<void> DiscoveredCache::deliver(const std::string& series_uid) {
  std::scoped_lock lock(mutex_);
  const auto it = std::find_if(items_.begin(), items_.end(), [&](const Json& item) {
    const auto uid = item.find("series_uid");
    // Items are stored verbatim, so the type is tested first; get on a null or a number would
    // throw.
    return uid != item.end() && uid->is_string() && uid->get<std::string>() == series_uid;
  });
  if (it == items_.end()) return Error{ErrorKind::not_found, "Discovered RTSTRUCT not found"};
  // Only the number of destinations is used, for the log line below.
  const auto destinations = destinations_of(config_.get());
  items_.erase(it);
  log_.add("INFO", kSync,
           "Delivery of discovered RTSTRUCT " + series_uid + " queued to " +
               std::to_string(destinations.size()) + " destination(s) after operator confirmation");
  return {};
}

Result<void> DiscoveredCache::put(const Json& body) {
  // Every check runs before the lock and before anything is cleared, so a refused body leaves the
  // cache as it was.
  if (auto checked = items_body(body); !checked) return checked;
  const Json& items = body["items"];
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto id = items[i].find("id");
    // An explicit null id is refused here, which is why a plain contains("id") is enough below to
    // decide whether to assign one.
    if (id != items[i].end() && !id->is_number_integer() && !id->is_string()) {
      return invalid("items[" + std::to_string(i) + "].id must be a whole number or a string");
    }
  }
  std::scoped_lock lock(mutex_);
  if (body.value("replace", false)) items_.clear();
  for (const Json& item : items) {
    Json stored = item;  // kept verbatim, so tests can leave members out or set them to null
    // With next_id_ at 7, two items without ids get 7 and 8. An item that replaces an older one
    // without naming an id gets a new id too; the old one is not carried over.
    if (!stored.contains("id")) stored["id"] = next_id_++;
    const std::string uid = item["series_uid"].get<std::string>();
    auto it = std::find_if(items_.begin(), items_.end(),
                           [&](const Json& d) { return d["series_uid"] == uid; });
    // A known series_uid is overwritten in place and keeps its position, while a new one goes to
    // the end, where list shows it first. If a body repeats a uid, its last item wins.
    if (it == items_.end()) {
      items_.push_back(std::move(stored));
    } else {
      *it = std::move(stored);
    }
  }
  return {};
}

}  // namespace velumo::sim
