// POST /sim/series: placing series exactly as a test needs them.
#include <algorithm>

#include "body_checks.h"
#include "clock_util.h"
#include "defaults.h"
#include "pipeline.h"
#include "pipeline_states.h"

namespace velumo::sim {

namespace {

// Refuses unknown members first, then checks the types. The keys of the first string check are
// those placed_delivery reads as plain strings, while sop_uid and error go through text_or_null
// there, so a key must stay in the loop that matches how it is read.
Result<void> check_delivery(const Json& delivery, const std::string& at) {
  if (!delivery.is_object()) return invalid(at + " must be an object");
  if (auto r = only_members(delivery, at,
                            {"delivery_type", "destination", "sop_uid", "status", "error"});
      !r) {
    return r;
  }
  for (const char* key : {"delivery_type", "destination", "status"}) {
    if (auto r = string_member(delivery, at, key, false); !r) return r;
  }
  for (const char* key : {"sop_uid", "error"}) {
    if (auto r = string_member(delivery, at, key, true); !r) return r;
  }
  return {};
}

// Checks one item without touching any series, which lets put refuse a request before changing
// anything. `where` prefixes each message with the place of the error, so a bad entry reads like
// "items[2].deliveries[0] must be an object".
Result<void> check_series(const Json& item, const std::string& where) {
  if (auto r =
          only_members(item, where,
                       {"series_uid", "study_uid", "modality", "description", "patient_name",
                        "patient_id", "accession_number", "study_date", "source", "state",
                        "instance_count", "error_message", "rtstruct_uid", "deliveries", "hold"});
      !r) {
    return r;
  }
  for (const char* key : {"study_uid", "source", "state"}) {
    if (auto r = string_member(item, where, key, false); !r) return r;
  }
  for (const char* key : {"modality", "description", "patient_name", "patient_id",
                          "accession_number", "study_date", "error_message", "rtstruct_uid"}) {
    if (auto r = string_member(item, where, key, true); !r) return r;
  }
  if (auto r = bool_member(item, where, "hold"); !r) return r;
  if (const auto count = item.find("instance_count"); count != item.end() && !count->is_null()) {
    // The integer test comes first so that 2.5 is refused instead of being cut to 2 by the
    // conversion. Both bounds are compared as 64-bit values, before apply_members narrows the
    // count to int.
    if (!count->is_number_integer() || count->get<std::int64_t>() < 0 ||
        count->get<std::int64_t>() > kMaxPlacedInstanceCount) {
      return invalid(where + ".instance_count must be a whole number from 0 to " +
                     std::to_string(kMaxPlacedInstanceCount) + ", or null");
    }
  }
  if (const auto list = item.find("deliveries"); list != item.end()) {
    if (!list->is_array()) return invalid(where + ".deliveries must be an array");
    for (std::size_t d = 0; d < list->size(); ++d) {
      const std::string at = where + ".deliveries[" + std::to_string(d) + "]";
      if (auto r = check_delivery((*list)[d], at); !r) return r;
    }
  }
  return {};
}

Delivery placed_delivery(const Json& d, const Series& s, std::int64_t id, std::int64_t now) {
  Delivery delivery;
  delivery.id = id;
  delivery.delivery_type = d.value("delivery_type", std::string("dicom_scu"));
  delivery.destination = d.value("destination", std::string("TPS_MAIN@10.20.1.15:104"));
  // A missing sop_uid falls back to the RTSTRUCT of the series, whereas an explicit null stays
  // null. The fallback needs the item's own rtstruct_uid to have been applied to the series
  // already.
  delivery.sop_uid = d.contains("sop_uid") ? text_or_null(d["sop_uid"]) : s.rtstruct_uid;
  delivery.status = d.value("status", std::string("completed"));
  delivery.error = d.contains("error") ? text_or_null(d["error"]) : std::nullopt;
  delivery.started_us = now;
  // Any status other than "in_progress", even a made-up one, counts as ended and gets a finish
  // time equal to its start.
  if (delivery.status != "in_progress") delivery.finished_us = now;
  return delivery;
}

// Copies the members the item names; the others keep their values.
void apply_members(Series& s, const Json& item) {
  if (item.contains("study_uid")) s.study_uid = item["study_uid"].get<std::string>();
  if (item.contains("source")) s.source = item["source"].get<std::string>();
  if (item.contains("state")) s.state = item["state"].get<std::string>();
  // Pairs each key with the Series field it fills, so one loop handles them. A new optional text
  // needs an entry here and in the lists of check_series, which otherwise refuses the key.
  const std::pair<const char*, std::optional<std::string> Series::*> optional_texts[] = {
      {"modality", &Series::modality},
      {"description", &Series::description},
      {"patient_name", &Series::patient_name},
      {"patient_id", &Series::patient_id},
      {"accession_number", &Series::accession_number},
      {"study_date", &Series::study_date},
      {"error_message", &Series::error_message},
      {"rtstruct_uid", &Series::rtstruct_uid},
  };
  for (const auto& [key, member] : optional_texts) {
    if (item.contains(key)) s.*member = text_or_null(item[key]);
  }
  if (item.contains("instance_count")) {
    const Json& count = item["instance_count"];
    // Null clears the count, and series_item then leaves the member out of the reply. The
    // narrowing to int relies on check_series having bounded the value.
    s.instance_count = count.is_null()
                           ? std::nullopt
                           : std::optional<int>(static_cast<int>(count.get<std::int64_t>()));
  }
}

}  // namespace

// Works in two passes: the whole body is checked before the lock is taken, so a refusal for the
// last item leaves the earlier ones unapplied too. If two items name the same series_uid, the
// second updates the series the first one placed.
Result<void> Pipeline::put(const Json& body) {
  if (auto checked = items_body(body); !checked) return checked;
  const Json& items = body["items"];
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (auto r = check_series(items[i], "items[" + std::to_string(i) + "]"); !r) return r;
  }

  std::scoped_lock lock(mutex_);
  if (body.value("replace", false)) series_.clear();
  const std::int64_t now = wall_now_us();
  for (const Json& item : items) {
    const std::string uid = item["series_uid"].get<std::string>();
    // The series is looked up again for each item, so no pointer is kept across a push_back that
    // might move the elements.
    Series* s = find_locked(uid);
    if (!s) {
      Series fresh = make_series(*rng_.lock(), "watch:/Users/Shared/Velumo/Inbox/CT", now);
      fresh.series_uid = uid;
      series_.push_back(std::move(fresh));
      s = &series_.back();
    }
    // Must run before the deliveries are built, because placed_delivery reads the rtstruct_uid set
    // here.
    apply_members(*s, item);
    // A given list replaces the old deliveries, and an empty one removes them. Without the member
    // the existing deliveries stay as they are.
    if (item.contains("deliveries")) {
      s->deliveries.clear();
      for (const Json& d : item["deliveries"]) {
        s->deliveries.push_back(placed_delivery(d, *s, next_delivery_id_++, now));
      }
    }
    // A series is held unless the item says otherwise. This also applies to an update: leaving out
    // "hold" holds a series that was moving before.
    s->held = item.value("hold", true);
    s->updated_us = now;
    // Just a released series in a state with a next step gets a time for it. With "hold" false,
    // "UPLOADING" is scheduled, but "DELIVERED" and a made-up state get kNever.
    s->next_at = !s->held && in_flight(s->state) ? delay(3, 10) : kNever;
  }
  return {};
}

}  // namespace velumo::sim
