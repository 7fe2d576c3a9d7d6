// The test-control side of the simulation: placing series, discovered items, sign-in state and
// log lines exactly as a test needs them. Bodies are checked whole before anything changes.
#include <algorithm>
#include <set>

#include "clock_util.h"
#include "pipeline_rules.h"
#include "simulation.h"

namespace velumo::sim {

namespace {

using Check = std::optional<std::string>;

// Returns an error for the first member name not on the list, or nothing when all are known. A
// misspelt member thus becomes an error instead of a setting that is silently ignored. The caller
// must have made sure that the value is an object.
Check only_members(const Json& object, const std::string& where,
                   std::initializer_list<const char*> allowed) {
  for (const auto& [key, value] : object.items()) {
    if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return key == a; })) {
      return where + ": unknown member \"" + key + "\"";
    }
  }
  return std::nullopt;
}

// An absent member passes, so a caller that needs one has to test for it separately. With
// `nullable`, null passes too and must be read through text_or_null; without it, a member that is
// present can be read as a string directly.
Check string_member(const Json& object, const std::string& where, const char* key, bool nullable) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_string() || (nullable && it->is_null())) return std::nullopt;
  return where + "." + key + (nullable ? " must be a string or null" : " must be a string");
}

Check bool_member(const Json& object, const std::string& where, const char* key) {
  const auto it = object.find(key);
  // Null is refused, which lets callers read the member with value(key, default) and get a bool.
  if (it == object.end() || it->is_boolean()) return std::nullopt;
  return where + "." + key + " must be true or false";
}

// {"items": [...], "replace": bool}
Check items_body(const Json& body) {
  if (!body.is_object()) return "body must be a JSON object";
  if (auto e = only_members(body, "body", {"items", "replace"})) return e;
  const auto items = body.find("items");
  // Unlike replace, items is required: an empty array is accepted, a missing one isn't.
  if (items == body.end() || !items->is_array()) return std::string("items must be an array");
  if (auto e = bool_member(body, "body", "replace")) return e;
  // Items are matched by series_uid when stored, so a uid given twice in one body would make the
  // later item overwrite the earlier. The set refuses the second one: uids A, B, A fail at
  // items[2].
  std::set<std::string> seen;
  for (std::size_t i = 0; i < items->size(); ++i) {
    const Json& item = (*items)[i];
    const std::string where = "items[" + std::to_string(i) + "]";
    if (!item.is_object()) return where + " must be an object";
    const auto uid = item.find("series_uid");
    // The type is tested before get, which would throw on a value that isn't a string.
    if (uid == item.end() || !uid->is_string() || uid->get<std::string>().empty()) {
      return where + ".series_uid must be a non-empty string";
    }
    if (!seen.insert(uid->get<std::string>()).second) return where + ".series_uid is repeated";
  }
  return std::nullopt;
}

// Expects null or a string, as string_member with `nullable` has ensured; get throws on other
// types.
std::optional<std::string> text_or_null(const Json& value) {
  return value.is_null() ? std::nullopt : std::optional<std::string>(value.get<std::string>());
}

// States in which put_series gives a released series a due time. Any other text, including a state
// not listed here, leaves the series at rest.
bool in_flight(const std::string& state) {
  return state == "DISCOVERED" || state == "UPLOADING" || state == "UPLOADED" ||
         state == "PROCESSING" || state == "READY_TO_DELIVER" || state == "DELIVERING";
}

}  // namespace

// Runs in two passes. The first checks the items without the lock and without touching the world,
// and returns at the first error; the second, under the lock, updates the series with the same uid
// or adds a new one. An error in the last item therefore leaves the earlier ones unapplied.
std::optional<std::string> Simulation::put_series(const Json& body) {
  if (auto e = items_body(body)) return e;
  const Json& items = body["items"];
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Json& item = items[i];
    const std::string where = "items[" + std::to_string(i) + "]";
    if (auto e = only_members(item, where,
                              {"series_uid", "study_uid", "modality", "description", "patient_name",
                               "patient_id", "accession_number", "study_date", "source", "state",
                               "instance_count", "error_message", "rtstruct_uid", "deliveries",
                               "hold"})) {
      return e;
    }
    for (const char* key : {"study_uid", "source", "state"}) {
      if (auto e = string_member(item, where, key, false)) return e;
    }
    for (const char* key : {"modality", "description", "patient_name", "patient_id",
                            "accession_number", "study_date", "error_message", "rtstruct_uid"}) {
      if (auto e = string_member(item, where, key, true)) return e;
    }
    if (auto e = bool_member(item, where, "hold")) return e;
    if (const auto count = item.find("instance_count"); count != item.end() && !count->is_null()) {
      // The upper bound also means that the later cast to int loses nothing. 0 and 10000 pass;
      // 10001 is refused, and so is 2.5.
      if (!count->is_number_integer() || count->get<std::int64_t>() < 0 ||
          count->get<std::int64_t>() > 10000) {
        return where + ".instance_count must be a whole number from 0 to 10000, or null";
      }
    }
    if (const auto list = item.find("deliveries"); list != item.end()) {
      if (!list->is_array()) return where + ".deliveries must be an array";
      for (std::size_t d = 0; d < list->size(); ++d) {
        const Json& delivery = (*list)[d];
        // Errors name both positions, as in items[1].deliveries[0].status.
        const std::string at = where + ".deliveries[" + std::to_string(d) + "]";
        if (!delivery.is_object()) return at + " must be an object";
        if (auto e = only_members(delivery, at,
                                  {"delivery_type", "destination", "sop_uid", "status", "error"})) {
          return e;
        }
        for (const char* key : {"delivery_type", "destination", "status"}) {
          if (auto e = string_member(delivery, at, key, false)) return e;
        }
        for (const char* key : {"sop_uid", "error"}) {
          if (auto e = string_member(delivery, at, key, true)) return e;
        }
      }
    }
  }

  std::scoped_lock lock(mutex_);
  // Clearing waits until the whole body has passed. With replace set and an empty items array, no
  // series are left.
  if (body.value("replace", false)) world_.series.clear();
  const std::int64_t now = wall_now_us();
  for (const Json& item : items) {
    const std::string uid = item["series_uid"].get<std::string>();
    auto it = std::find_if(world_.series.begin(), world_.series.end(),
                           [&](const Series& s) { return s.series_uid == uid; });
    if (it == world_.series.end()) {
      // A new series starts from generated values, so an item needs to name just the members the
      // test cares about. The uid is then overwritten with the given one, or a later put for it
      // would find nothing and add another series.
      Series fresh = make_series(world_.rng, "watch:/Users/Shared/Velumo/Inbox/CT", now);
      fresh.series_uid = uid;
      world_.series.push_back(std::move(fresh));
      // push_back can invalidate iterators, so this one is taken again from the end.
      it = world_.series.end() - 1;
    }
    Series& s = *it;
    // From here on, an absent member keeps its present value, while null clears an optional one.
    if (item.contains("study_uid")) s.study_uid = item["study_uid"].get<std::string>();
    if (item.contains("source")) s.source = item["source"].get<std::string>();
    if (item.contains("state")) s.state = item["state"].get<std::string>();
    if (item.contains("modality")) s.modality = text_or_null(item["modality"]);
    if (item.contains("description")) s.description = text_or_null(item["description"]);
    if (item.contains("patient_name")) s.patient_name = text_or_null(item["patient_name"]);
    if (item.contains("patient_id")) s.patient_id = text_or_null(item["patient_id"]);
    if (item.contains("accession_number")) s.accession_number = text_or_null(item["accession_number"]);
    if (item.contains("study_date")) s.study_date = text_or_null(item["study_date"]);
    if (item.contains("error_message")) s.error_message = text_or_null(item["error_message"]);
    if (item.contains("rtstruct_uid")) s.rtstruct_uid = text_or_null(item["rtstruct_uid"]);
    if (item.contains("instance_count")) {
      const Json& count = item["instance_count"];
      s.instance_count = count.is_null() ? std::nullopt
                                         : std::optional<int>(static_cast<int>(count.get<std::int64_t>()));
    }
    if (item.contains("deliveries")) {
      // The given list replaces the old one: an empty array removes the deliveries, and a missing
      // member leaves them as they are.
      s.deliveries.clear();
      for (const Json& d : item["deliveries"]) {
        Delivery delivery;
        // Ids go on counting across calls, even after replace, so a new delivery doesn't take the
        // number of one just removed.
        delivery.id = world_.next_delivery_id++;
        delivery.delivery_type = d.value("delivery_type", std::string("dicom_scu"));
        delivery.destination = d.value("destination", std::string("TPS_MAIN@10.20.1.15:104"));
        // Falls back to the series' rtstruct_uid, which is why that member is applied further up.
        // An explicit null stays null.
        delivery.sop_uid = d.contains("sop_uid") ? text_or_null(d["sop_uid"]) : s.rtstruct_uid;
        delivery.status = d.value("status", std::string("completed"));
        delivery.error = d.contains("error") ? text_or_null(d["error"]) : std::nullopt;
        delivery.started_us = now;
        // Every status but in_progress counts as ended and gets equal start and finish times.
        if (delivery.status != "in_progress") delivery.finished_us = now;
        s.deliveries.push_back(std::move(delivery));
      }
    }
    // Held unless the item says otherwise. This applies to updates as well: a put that leaves out
    // hold stops a series that an earlier one had released.
    s.held = item.value("hold", true);
    s.updated_us = now;
    // A due time needs both a false hold and a state still in flight. UPLOADING with hold false is
    // scheduled; UPLOADING without hold stays at kNever.
    s.next_at = !s.held && in_flight(s.state) ? delay(3, 10) : kNever;
  }
  return std::nullopt;
}

std::optional<std::string> Simulation::put_discovered(const Json& body) {
  if (auto e = items_body(body)) return e;
  const Json& items = body["items"];
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto id = items[i].find("id");
    // Besides series_uid, this is the one member whose type matters here. A null id is refused,
    // while an absent one gets a number below.
    if (id != items[i].end() && !id->is_number_integer() && !id->is_string()) {
      return "items[" + std::to_string(i) + "].id must be a whole number or a string";
    }
  }
  std::scoped_lock lock(mutex_);
  if (body.value("replace", false)) world_.discovered.clear();
  for (const Json& item : items) {
    Json stored = item;  // kept verbatim, so tests can leave members out or set them to null
    // This comes before the lookup, so an update without an id gets a fresh number too, rather
    // than the id of the entry it replaces.
    if (!stored.contains("id")) stored["id"] = world_.next_discovered_id++;
    const std::string uid = item["series_uid"].get<std::string>();
    auto it = std::find_if(world_.discovered.begin(), world_.discovered.end(), [&](const Json& d) {
      return d["series_uid"] == uid;
    });
    // A match is swapped as a whole: its position stays, but members absent from the new item are
    // gone, unlike in put_series, which merges.
    if (it == world_.discovered.end()) {
      world_.discovered.push_back(std::move(stored));
    } else {
      *it = std::move(stored);
    }
  }
  return std::nullopt;
}

// Sets the state directly, without running a device flow. The body is checked before the lock is
// taken, so an error leaves the state as it was.
std::optional<std::string> Simulation::put_auth(const Json& body) {
  if (!body.is_object()) return std::string("body must be a JSON object");
  if (auto e = only_members(body, "body", {"authenticated", "email", "hospital_id", "expires_at",
                                           "device_status"})) {
    return e;
  }
  if (auto e = bool_member(body, "body", "authenticated")) return e;
  for (const char* key : {"email", "hospital_id", "expires_at"}) {
    if (auto e = string_member(body, "body", key, true)) return e;
  }
  if (auto e = string_member(body, "body", "device_status", false)) return e;

  std::scoped_lock lock(mutex_);
  AuthState& auth = world_.auth;
  // Each member is set as given, nothing implied: a test may want a signed-in status without
  // an e-mail, or a signed-out one that still names one.
  const bool was = auth.authenticated;
  if (body.contains("authenticated")) auth.authenticated = body["authenticated"].get<bool>();
  if (body.contains("email")) auth.email = text_or_null(body["email"]);
  if (body.contains("hospital_id")) auth.hospital_id = text_or_null(body["hospital_id"]);
  if (body.contains("expires_at")) auth.expires_at = text_or_null(body["expires_at"]);
  if (body.contains("device_status")) {
    auth.device_status = body["device_status"].get<std::string>();
    // Leaving PENDING drops the flow, so none of its later events can change the status set here.
    if (auth.device_status != "PENDING") auth.flow.reset();
  }
  // The earlier value decides: sending authenticated true to a workstation already signed in
  // requeues nothing. The call is made while the lock is still held, as the _locked name asks.
  if (auth.authenticated && !was) requeue_auth_required_locked();
  return std::nullopt;
}

// Both members are optional: {"clear": true} just empties the log and {} changes nothing. With
// both given, the old lines go before the new ones are added.
std::optional<std::string> Simulation::put_logs(const Json& body) {
  if (!body.is_object()) return std::string("body must be a JSON object");
  if (auto e = only_members(body, "body", {"entries", "clear"})) return e;
  if (auto e = bool_member(body, "body", "clear")) return e;
  const auto entries = body.find("entries");
  if (entries != body.end() && !entries->is_array()) return std::string("entries must be an array");
  if (entries != body.end()) {
    for (std::size_t i = 0; i < entries->size(); ++i) {
      const Json& e = (*entries)[i];
      const std::string where = "entries[" + std::to_string(i) + "]";
      if (!e.is_object()) return where + " must be an object";
      if (auto err = only_members(e, where, {"level", "target", "message", "timestamp"})) return err;
      // string_member lets an absent member pass, so presence is tested here; the direct reads of
      // level and message below depend on it.
      if (!e.contains("level") || !e.contains("message")) return where + " needs level and message";
      for (const char* key : {"level", "target", "message", "timestamp"}) {
        if (auto err = string_member(e, where, key, false)) return err;
      }
    }
  }
  std::scoped_lock lock(mutex_);
  if (body.value("clear", false)) world_.log.clear();
  if (entries != body.end()) {
    // The entries share one time and are added in the order of the array.
    const std::int64_t now = wall_now_us();
    for (const Json& e : *entries) {
      world_.add_log(now, e["level"].get<std::string>(), e.value("target", std::string("velumo::sim")),
                     e["message"].get<std::string>());
      // The text isn't parsed, so any string is kept as given, even one that is no timestamp.
      if (e.contains("timestamp")) world_.log.back().timestamp_text = e["timestamp"].get<std::string>();
    }
  }
  return std::nullopt;
}

}  // namespace velumo::sim
