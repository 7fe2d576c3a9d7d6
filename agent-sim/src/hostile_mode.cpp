#include "hostile_mode.h"

#include <array>

#include "defaults.h"
#include "json_util.h"

namespace velumo::sim {

namespace {

constexpr std::array<std::pair<HostileFault, const char*>, 9> kNames = {{
    {HostileFault::none, "none"},
    {HostileFault::huge, "huge"},
    {HostileFault::many, "many"},
    {HostileFault::slow, "slow"},
    {HostileFault::endless, "endless"},
    {HostileFault::bad_utf8, "bad_utf8"},
    {HostileFault::deep, "deep"},
    {HostileFault::wrong_types, "wrong_types"},
    {HostileFault::mix, "mix"},
}};

// The order `mix` takes the single faults in.
constexpr std::array<HostileFault, 7> kMixOrder = {
    HostileFault::huge,     HostileFault::many, HostileFault::slow,       HostileFault::endless,
    HostileFault::bad_utf8, HostileFault::deep, HostileFault::wrong_types,
};

// The numeric ids of copied list items count up from here, clear of the agent's own.
constexpr std::size_t kCopiedIdBase = 1'000'000'000;

bool is_json_reply(const Response& reply) {
  return reply.status >= 200 && reply.status < 300 && reply.content_type == "application/json";
}

template <class Visit>
void for_each_string(Json& value, Visit visit) {
  if (value.is_string()) {
    visit(value.get_ref<std::string&>());
  } else if (value.is_structured()) {
    for (auto& child : value) for_each_string(child, visit);
  }
}

// A member of another type, at every level: objects become arrays of their members and arrays
// objects keyed by position, or (keeping_containers) both keep their kind and only what they
// hold changes; texts become numbers, numbers texts, booleans texts, null an object.
Json of_wrong_type(const Json& value, bool keeping_containers) {
  if (value.is_object()) {
    Json out = keeping_containers ? Json::object() : Json::array();
    for (const auto& [key, member] : value.items()) {
      if (keeping_containers) {
        out[key] = of_wrong_type(member, keeping_containers);
      } else {
        out.push_back(of_wrong_type(member, keeping_containers));
      }
    }
    return out;
  }
  if (value.is_array()) {
    Json out = keeping_containers ? Json::array() : Json::object();
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (keeping_containers) {
        out.push_back(of_wrong_type(value[i], keeping_containers));
      } else {
        out[std::to_string(i)] = of_wrong_type(value[i], keeping_containers);
      }
    }
    return out;
  }
  if (value.is_string()) return value.get_ref<const std::string&>().size();
  if (value.is_number()) return value.dump();
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  return Json::object();
}

}  // namespace

std::optional<HostileFault> parse_hostile_fault(std::string_view name) {
  for (const auto& [fault, fault_name] : kNames) {
    if (name == fault_name) return fault;
  }
  return std::nullopt;
}

const char* hostile_fault_name(HostileFault fault) {
  for (const auto& [known, name] : kNames) {
    if (known == fault) return name;
  }
  return "none";
}

namespace hostile {

std::string huge(const std::string& json_text, std::size_t reply_bytes) {
  Json doc = Json::parse(json_text);
  std::size_t strings = 0;
  for_each_string(doc, [&](std::string&) { ++strings; });
  if (strings == 0 && doc.is_object()) {
    doc["padding"] = "";
    strings = 1;
  }
  if (strings == 0) return json_text;
  // Words with spaces between them, as a long text would come.
  static const std::string kWords = "Velumo hostile reply padding text ";
  const std::size_t each = reply_bytes / strings;
  for_each_string(doc, [&](std::string& s) {
    s.reserve(s.size() + each);
    for (std::size_t added = 0; added < each; added += kWords.size()) {
      s.append(kWords, 0, std::min(kWords.size(), each - added));
    }
  });
  return to_text(doc);
}

std::string many(const std::string& json_text, std::size_t list_items) {
  Json doc = Json::parse(json_text);
  if (!doc.is_object()) return json_text;
  for (auto& [key, member] : doc.items()) {
    if (!member.is_array() || member.empty()) continue;
    const std::size_t original = member.size();
    for (std::size_t n = original; n < list_items; ++n) {
      Json copy = member[n % original];
      // Identities stay unique, as the pages key their rows by them.
      for (const char* id : {"series_uid", "sop_uid", "id"}) {
        const auto it = copy.find(id);
        if (it == copy.end()) continue;
        if (it->is_string()) *it = it->get<std::string>() + "." + std::to_string(n);
        if (it->is_number()) *it = kCopiedIdBase + n;
      }
      member.push_back(std::move(copy));
    }
  }
  return to_text(doc);
}

std::string bad_utf8(const std::string& json_text) {
  Json doc = Json::parse(json_text);
  // The serialiser refuses to write invalid UTF-8, so a marker of control characters goes in
  // and the invalid bytes replace its escaped form afterwards.
  static const std::string kMarker = "\x01\x02";
  static const std::string kEscapedMarker = "\\u0001\\u0002";
  // A lone continuation byte, a byte never valid, and a lead byte cut short.
  static const std::string kInvalid = "\x80\xff\xc3";
  for_each_string(doc, [&](std::string& s) {
    s.insert(s.size() / 2, kMarker);
    s += kMarker;
  });
  std::string text = to_text(doc);
  for (std::size_t at = text.find(kEscapedMarker); at != std::string::npos;
       at = text.find(kEscapedMarker, at + kInvalid.size())) {
    text.replace(at, kEscapedMarker.size(), kInvalid);
  }
  return text;
}

std::string deep(const std::string& json_text, std::size_t nesting) {
  const Json doc = Json::parse(json_text);
  const std::string nested =
      std::string(nesting, '[') + std::string(nesting, ']');
  if (!doc.is_object() || doc.empty()) return nested;
  std::string text = "{";
  for (const auto& [key, member] : doc.items()) {
    if (text.size() > 1) text += ",";
    text += Json(key).dump() + ":" + nested;
  }
  return text + "}";
}

std::string wrong_types(const std::string& json_text, bool keeping_containers) {
  const Json doc = Json::parse(json_text);
  if (!doc.is_object()) return to_text(of_wrong_type(doc, keeping_containers));
  Json out = Json::object();
  for (const auto& [key, member] : doc.items()) out[key] = of_wrong_type(member, keeping_containers);
  return to_text(out);
}

}  // namespace hostile

void HostileMode::set(HostileFault fault) {
  {
    std::scoped_lock lock(mutex_);
    fault_ = fault;
    ++generation_;
    mix_turn_ = 0;
    wrong_types_turn_ = 0;
  }
  changed_.notify_all();
}

HostileFault HostileMode::current() const {
  std::scoped_lock lock(mutex_);
  return fault_;
}

std::uint64_t HostileMode::generation() const {
  std::scoped_lock lock(mutex_);
  return generation_;
}

void HostileMode::apply(Response& reply) {
  HostileFault fault;
  bool keeping_containers = false;
  {
    std::scoped_lock lock(mutex_);
    fault = fault_;
    if (fault == HostileFault::none) return;
    if (fault == HostileFault::mix) fault = kMixOrder[mix_turn_++ % kMixOrder.size()];
    // Wrong types take turns: every container of the other kind, then containers of the right
    // kind holding values of the wrong one, so that the pages' readers of single items are
    // reached too.
    if (fault == HostileFault::wrong_types) keeping_containers = wrong_types_turn_++ % 2 == 1;
    reply.paced_under = generation_;
  }
  switch (fault) {
    case HostileFault::slow:
      if (reply.status != 204) reply.pace = Pace::late;
      return;
    case HostileFault::endless:
      if (reply.status != 204) reply.pace = Pace::endless;
      return;
    case HostileFault::bad_utf8:
      if (is_json_reply(reply)) {
        reply.body = hostile::bad_utf8(reply.body);
      } else if (reply.status != 204) {
        reply.body += "\x80\xff\xc3";
      }
      return;
    default:
      break;
  }
  if (!is_json_reply(reply)) return;
  switch (fault) {
    case HostileFault::huge:
      reply.body = hostile::huge(reply.body, sizes_.reply_bytes);
      break;
    case HostileFault::many:
      reply.body = hostile::many(reply.body, sizes_.list_items);
      break;
    case HostileFault::deep:
      reply.body = hostile::deep(reply.body, sizes_.nesting);
      break;
    case HostileFault::wrong_types:
      reply.body = hostile::wrong_types(reply.body, keeping_containers);
      break;
    default:
      break;
  }
}

bool HostileMode::wait(std::chrono::milliseconds step, std::uint64_t generation) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, step, [&] { return shut_down_ || generation_ != generation; });
  return !shut_down_ && generation_ == generation;
}

void HostileMode::shutdown() {
  {
    std::scoped_lock lock(mutex_);
    shut_down_ = true;
  }
  changed_.notify_all();
}

}  // namespace velumo::sim
