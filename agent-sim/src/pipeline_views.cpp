// The pipeline's replies: the summary, the series list and the detail of one series.
#include <algorithm>
#include <map>

#include "clock_util.h"
#include "defaults.h"
#include "pipeline.h"
#include "pipeline_states.h"

namespace velumo::sim {

namespace {

// Keeps the member in the reply with a null value instead of dropping it, so clients find the same
// keys whether or not the value is known.
Json opt(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

Json delivery_json(const Delivery& d) {
  Json j;
  j["id"] = d.id;
  j["delivery_type"] = d.delivery_type;
  j["destination"] = d.destination;
  j["sop_uid"] = opt(d.sop_uid);
  j["status"] = d.status;
  j["started_at"] = iso_timestamp(d.started_us);
  // Null for as long as the delivery has no finish time.
  j["finished_at"] = d.finished_us ? Json(iso_timestamp(*d.finished_us)) : Json(nullptr);
  j["error"] = opt(d.error);
  return j;
}

Json deliveries_json(const Series& s) {
  // Starts as an explicit array so that a series without deliveries gives [] and not null.
  Json deliveries = Json::array();
  for (const auto& d : s.deliveries) deliveries.push_back(delivery_json(d));
  return deliveries;
}

// The members of a row of the series table.
Json series_item(const Series& s) {
  Json j;
  j["series_uid"] = s.series_uid;
  j["study_uid"] = s.study_uid;
  j["modality"] = opt(s.modality);
  j["description"] = opt(s.description);
  j["patient_name"] = opt(s.patient_name);
  j["state"] = s.state;
  // Unlike the optional texts above, an unknown count is left out altogether instead of being sent
  // as null.
  if (s.instance_count) j["instance_count"] = *s.instance_count;
  j["created_at"] = iso_timestamp(s.created_us);
  j["updated_at"] = iso_timestamp(s.updated_us);
  j["source"] = s.source;
  return j;
}

}  // namespace

// Counts the series by state text under the lock, then reports the known states and the made-up
// ones in two passes, so the numbers in by_state add up to total.
Json Pipeline::summary() const {
  std::scoped_lock lock(mutex_);
  std::map<std::string, int> counts;
  for (const auto& s : series_) ++counts[s.state];
  Json by_state = Json::object();
  for (const auto state : kKnownStates) {
    const auto it = counts.find(std::string(state));
    // A known state is listed even when no series is in it, with 0. Taking it out of `counts`
    // afterwards leaves just the unknown states for the loop below, so none is written twice.
    by_state[std::string(state)] = it == counts.end() ? 0 : it->second;
    if (it != counts.end()) counts.erase(it);
  }
  for (const auto& [state, count] : counts) by_state[state] = count;  // states a test made up

  Json j;
  j["total"] = series_.size();
  j["by_state"] = std::move(by_state);
  j["errors_24h"] = log_.errors_since(wall_now_us() - kErrorWindowSecs * kMicrosPerSecond);
  j["is_paused"] = paused_;
  return j;
}

// Filters, sorts and then cuts out one page. The pointers into series_ are valid because the lock
// is held until the rows have been copied into the reply.
Json Pipeline::list(const std::optional<std::string>& state, std::size_t limit,
                    std::size_t offset) const {
  std::scoped_lock lock(mutex_);
  std::vector<const Series*> matching;
  for (const auto& s : series_) {
    if (!state || s.state == *state) matching.push_back(&s);
  }
  // Newest first; a stable order keeps the table from jumping between polls.
  std::stable_sort(matching.begin(), matching.end(), [](const Series* a, const Series* b) {
    // Equal creation times are decided by series_uid, so the order does not depend on how the
    // series are stored.
    return a->created_us != b->created_us ? a->created_us > b->created_us
                                          : a->series_uid < b->series_uid;
  });
  Json items = Json::array();
  // With 5 matches, a limit of 2 and an offset of 4, one row is returned. An offset past the end
  // gives an empty page, while total still tells the number of matches.
  for (std::size_t i = offset; i < matching.size() && items.size() < limit; ++i) {
    items.push_back(series_item(*matching[i]));
  }
  Json j;
  j["items"] = std::move(items);
  j["total"] = matching.size();
  j["limit"] = limit;
  j["offset"] = offset;
  return j;
}

// Builds on series_item, so the detail cannot disagree with the row in the list. The lock covers
// the whole reply, as `s` refers to an element of series_.
Result<Json> Pipeline::detail(const std::string& uid) const {
  std::scoped_lock lock(mutex_);
  const auto it = std::find_if(series_.begin(), series_.end(),
                               [&](const Series& s) { return s.series_uid == uid; });
  if (it == series_.end()) return Error{ErrorKind::not_found, "Series not found"};
  const Series& s = *it;
  Json j = series_item(s);
  j["patient_id"] = opt(s.patient_id);
  j["accession_number"] = opt(s.accession_number);
  j["study_date"] = opt(s.study_date);
  std::int64_t total = 0;
  Json list = Json::array();
  for (const auto& inst : instances_of(s)) {
    // Summed from the same instances that are listed, so total_bytes always equals the sum of the
    // file sizes in the reply.
    total += inst.file_size;
    Json i;
    i["id"] = inst.id;
    i["sop_uid"] = inst.sop_uid;
    // The instance id doubles as its number.
    i["instance_number"] = inst.id;
    i["file_size"] = inst.file_size;
    i["ingested_at"] = iso_timestamp(inst.ingested_us);
    list.push_back(std::move(i));
  }
  j["total_bytes"] = total;
  j["error_message"] = opt(s.error_message);
  j["rtstruct_uid"] = opt(s.rtstruct_uid);
  j["instances"] = std::move(list);
  j["deliveries"] = deliveries_json(s);
  return j;
}

// Returns the series in the order they are stored, without filter, sorting or paging, as list rows
// extended by the error and the deliveries.
Json Pipeline::all() const {
  std::scoped_lock lock(mutex_);
  Json series = Json::array();
  for (const auto& s : series_) {
    Json item = series_item(s);
    item["error_message"] = opt(s.error_message);
    item["deliveries"] = deliveries_json(s);
    series.push_back(std::move(item));
  }
  return series;
}

}  // namespace velumo::sim
