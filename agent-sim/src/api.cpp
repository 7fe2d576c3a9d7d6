#include "api.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <system_error>
#include <thread>

#include "clock_util.h"
#include "diagnostics.h"
#include "pipeline_rules.h"
#include "token.h"

namespace velumo::sim {

struct Api::Call {
  const HttpRequest& request;
  const RequestTarget& target;
  std::vector<std::string> params;  // the "*" segments of the route, decoded
};

namespace {

constexpr std::size_t kMaxListLimit = 1000;

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

HttpReply text(int status, std::string message) {
  return HttpReply{status, "text/plain; charset=utf-8", std::move(message), {}};
}

HttpReply json(const Json& value, int status = 200) {
  return HttpReply{status, "application/json", to_text(value), {}};
}

Json ok() {
  Json j;
  j["ok"] = true;
  return j;
}

// A whole number from a query parameter; larger values are capped rather than refused.
std::variant<std::size_t, HttpReply> count_param(const RequestTarget& target, const char* name,
                                                 std::size_t fallback, std::size_t cap) {
  const auto raw = target.param(name);
  if (!raw) return fallback;
  if (raw->empty() || raw->size() > 18 ||
      !std::all_of(raw->begin(), raw->end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
    return text(400, std::string("Invalid ") + name + ": expected a whole number");
  }
  return std::min<std::size_t>(std::stoull(*raw), cap);
}

bool is_json_media_type(const std::optional<std::string>& content_type) {
  if (!content_type) return false;
  std::string media = content_type->substr(0, content_type->find(';'));
  media.erase(0, media.find_first_not_of(" \t"));
  media.erase(media.find_last_not_of(" \t") + 1);
  return iequals(media, "application/json");
}

// The JSON body of a control request; an empty body counts as {}.
std::variant<Json, HttpReply> json_body(const HttpRequest& request, bool required) {
  if (request.body.empty()) {
    if (required) return text(400, "A JSON body is required");
    return Json::object();
  }
  if (!is_json_media_type(request.header("Content-Type"))) {
    return text(415, "Content-Type must be application/json");
  }
  std::string error;
  Json doc = parse_outside_json(request.body, error);
  if (doc.is_discarded()) return text(400, "Invalid request: " + error);
  if (!doc.is_object()) return text(400, "Invalid request: the body must be a JSON object");
  return doc;
}

}  // namespace

std::optional<std::string> HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return value;
  }
  return std::nullopt;
}

Api::Api(Simulation& sim, ConfigStore& config, OriginPolicy origins, std::string token)
    : sim_(sim), config_(config), origins_(std::move(origins)), token_(std::move(token)) {}

const std::vector<Api::Route>& Api::routes() {
  static const std::vector<Route> table = {
      {"GET", {"health"}, &Api::get_health},
      {"GET", {"status", "summary"}, &Api::get_summary},
      {"GET", {"series"}, &Api::get_series},
      {"GET", {"series", "*"}, &Api::get_series_detail},
      {"GET", {"discovered"}, &Api::get_discovered},
      {"POST", {"actions", "deliver-discovered", "*"}, &Api::post_deliver_discovered},
      {"POST", {"actions", "retry-failed"}, &Api::post_retry_failed},
      {"POST", {"actions", "retry", "*"}, &Api::post_retry},
      {"POST", {"actions", "pause"}, &Api::post_pause},
      {"POST", {"actions", "resume"}, &Api::post_resume},
      {"POST", {"actions", "rescan"}, &Api::post_rescan},
      {"POST", {"actions", "purge-spool"}, &Api::post_purge},
      {"GET", {"auth", "status"}, &Api::get_auth_status},
      {"POST", {"auth", "device", "start"}, &Api::post_device_start},
      {"GET", {"auth", "device", "status"}, &Api::get_device_status},
      {"POST", {"auth", "logout"}, &Api::post_logout},
      {"GET", {"logs", "tail"}, &Api::get_logs},
      {"GET", {"config"}, &Api::get_config},
      {"POST", {"config"}, &Api::post_config},
      {"POST", {"diagnostics", "export"}, &Api::post_export},
      {"POST", {"sim", "approve"}, &Api::post_sim_approve},
      {"GET", {"sim", "clock"}, &Api::get_sim_clock},
      {"POST", {"sim", "clock"}, &Api::post_sim_clock},
      {"POST", {"sim", "advance"}, &Api::post_sim_advance},
      {"POST", {"sim", "series"}, &Api::post_sim_series},
      {"POST", {"sim", "discovered"}, &Api::post_sim_discovered},
      {"POST", {"sim", "auth"}, &Api::post_sim_auth},
      {"POST", {"sim", "logs"}, &Api::post_sim_logs},
      {"POST", {"sim", "version"}, &Api::post_sim_version},
      {"POST", {"sim", "faults"}, &Api::post_sim_faults},
      {"POST", {"sim", "scenario"}, &Api::post_sim_scenario},
  };
  return table;
}

HeaderList Api::cors_headers(const std::optional<std::string>& origin) const {
  HeaderList headers{{"Vary", "Origin"}};
  if (origin && origins_.allows(*origin)) {
    headers.emplace_back("Access-Control-Allow-Origin", *origin);
    headers.emplace_back("Access-Control-Expose-Headers", "Content-Disposition");
  }
  return headers;
}

HttpReply Api::handle(const HttpRequest& request) {
  HttpReply reply;
  try {
    reply = dispatch(request);
  } catch (const std::exception& e) {
    sim_.log("ERROR", kService, std::string("Request failed: ") + e.what());
    reply = text(500, "Internal error in the agent");
  }
  for (auto& header : cors_headers(request.header("Origin"))) reply.headers.push_back(std::move(header));
  return reply;
}

HttpReply Api::dispatch(const HttpRequest& request) {
  const auto host = request.header("Host");
  if (!host || !host_header_allowed(*host, port_)) {
    return text(403, "Refused: the Host header must be 127.0.0.1:" + std::to_string(port_) +
                         " or localhost:" + std::to_string(port_));
  }
  const auto origin = request.header("Origin");
  if (origin && !origins_.allows(*origin)) {
    sim_.log("WARN", kService, "Refused a request from origin " + origin->substr(0, 200));
    return text(403, "Refused: origin not allowed");
  }
  auto parsed = parse_target(request.target);
  if (auto* error = std::get_if<std::string>(&parsed)) return text(400, *error);
  const RequestTarget& target = std::get<RequestTarget>(parsed);

  if (request.method == "OPTIONS") {
    HttpReply reply{204, "", "", {}};
    if (origin && request.header("Access-Control-Request-Method")) {
      // A CORS preflight: the page may send GET and POST with the token and a JSON body.
      reply.headers = {{"Access-Control-Allow-Methods", "GET, POST"},
                       {"Access-Control-Allow-Headers", "Content-Type, X-IPC-Token"},
                       {"Access-Control-Max-Age", "600"}};
      if (request.header("Access-Control-Request-Private-Network") == "true") {
        reply.headers.emplace_back("Access-Control-Allow-Private-Network", "true");
      }
    } else {
      reply.headers = {{"Allow", "GET, POST, OPTIONS"}};
    }
    return reply;
  }

  const bool health = target.segments.size() == 1 && target.segments[0] == "health";
  if (!health) {
    const auto token = request.header("X-IPC-Token");
    if (!token || !tokens_equal(token_, *token)) {
      return text(401, "Unauthorized: missing or invalid X-IPC-Token");
    }
  }
  if (request.body_too_large) return text(413, "Request body too large (the limit is 1 MiB)");
  if (target.segments[0] != "sim") {
    if (auto fault = injected_fault(request, target)) return *fault;
  }

  const std::string method = request.method == "HEAD" ? std::string("GET") : request.method;
  std::string allow;
  for (const Route& route : routes()) {
    if (route.pattern.size() != target.segments.size()) continue;
    Call call{request, target, {}};
    bool match = true;
    for (std::size_t i = 0; i < route.pattern.size() && match; ++i) {
      if (route.pattern[i] == "*") {
        match = !target.segments[i].empty();
        call.params.push_back(target.segments[i]);
      } else {
        match = route.pattern[i] == target.segments[i];
      }
    }
    if (!match) continue;
    if (route.method == method) return (this->*route.handler)(call);
    if (allow.find(route.method) == std::string::npos) {
      allow += (allow.empty() ? "" : ", ") + std::string(route.method);
    }
  }
  if (!allow.empty()) {
    HttpReply reply = text(405, "Method not allowed");
    reply.headers.emplace_back("Allow", allow);
    return reply;
  }
  return text(404, "Not found");
}

std::optional<HttpReply> Api::injected_fault(const HttpRequest& request, const RequestTarget& target) {
  std::optional<Fault> hit;
  {
    std::scoped_lock lock(faults_mutex_);
    const std::string path = target.path();
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
      if (it->path != path || (it->method && *it->method != request.method)) continue;
      hit = *it;
      if (it->times && --*it->times <= 0) faults_.erase(it);
      break;
    }
  }
  if (!hit) return std::nullopt;
  if (hit->delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(hit->delay_ms));
  if (!hit->status) return std::nullopt;
  return HttpReply{*hit->status, hit->content_type, hit->body, {}};
}

// ------------------------------------------------------------------ the agent's endpoints

HttpReply Api::get_health(const Call&) { return json(sim_.health()); }

HttpReply Api::get_summary(const Call&) { return json(sim_.summary()); }

HttpReply Api::get_series(const Call& call) {
  auto limit = count_param(call.target, "limit", 50, kMaxListLimit);
  if (auto* error = std::get_if<HttpReply>(&limit)) return *error;
  auto offset = count_param(call.target, "offset", 0, 1'000'000'000);
  if (auto* error = std::get_if<HttpReply>(&offset)) return *error;
  auto state = call.target.param("state");
  if (state && state->empty()) state.reset();
  return json(sim_.series_list(state, std::get<std::size_t>(limit), std::get<std::size_t>(offset)));
}

HttpReply Api::get_series_detail(const Call& call) {
  auto detail = sim_.series_detail(call.params[0]);
  if (!detail) return text(404, "Series not found");
  return json(*detail);
}

HttpReply Api::get_discovered(const Call& call) {
  auto limit = count_param(call.target, "limit", 100, kMaxListLimit);
  if (auto* error = std::get_if<HttpReply>(&limit)) return *error;
  return json(sim_.discovered(std::get<std::size_t>(limit)));
}

HttpReply Api::post_deliver_discovered(const Call& call) {
  if (!sim_.deliver_discovered(call.params[0])) return text(404, "Discovered RTSTRUCT not found");
  Json j = ok();
  j["queued"] = true;
  return json(j);
}

HttpReply Api::post_retry_failed(const Call&) {
  Json j = ok();
  j["retried_count"] = sim_.retry_failed();
  return json(j);
}

HttpReply Api::post_retry(const Call& call) {
  std::string state;
  switch (sim_.retry(call.params[0], state)) {
    case Simulation::RetryOutcome::not_found: return text(404, "Series not found");
    case Simulation::RetryOutcome::not_failed: return text(409, "Series is not in a failed state");
    case Simulation::RetryOutcome::queued: break;
  }
  Json j = ok();
  j["series_uid"] = call.params[0];
  j["state"] = state;
  return json(j);
}

HttpReply Api::post_pause(const Call&) {
  sim_.set_paused(true);
  Json j = ok();
  j["is_paused"] = true;
  return json(j);
}

HttpReply Api::post_resume(const Call&) {
  sim_.set_paused(false);
  Json j = ok();
  j["is_paused"] = false;
  return json(j);
}

HttpReply Api::post_rescan(const Call&) {
  Json j = ok();
  j["found"] = sim_.rescan();
  return json(j);
}

HttpReply Api::post_purge(const Call&) {
  Json j = ok();
  j["purged_count"] = sim_.purge_delivered();
  return json(j);
}

HttpReply Api::get_auth_status(const Call&) { return json(sim_.auth_status()); }

HttpReply Api::post_device_start(const Call&) {
  auto started = sim_.start_device_flow();
  if (auto* reason = std::get_if<std::string>(&started)) return text(409, *reason);
  return json(std::get<Json>(started));
}

HttpReply Api::get_device_status(const Call&) { return json(sim_.device_status()); }

HttpReply Api::post_logout(const Call&) {
  sim_.logout();
  return json(ok());
}

HttpReply Api::get_logs(const Call& call) {
  auto lines = count_param(call.target, "lines", 50, kMaxListLimit);
  if (auto* error = std::get_if<HttpReply>(&lines)) return *error;
  return json(sim_.log_tail(std::get<std::size_t>(lines)));
}

HttpReply Api::get_config(const Call&) { return json(config_.get()); }

HttpReply Api::post_config(const Call& call) {
  if (!is_json_media_type(call.request.header("Content-Type"))) {
    return text(415, "Content-Type must be application/json");
  }
  std::string error;
  const Json doc = parse_outside_json(call.request.body, error);
  if (doc.is_discarded()) return text(400, "Invalid configuration: " + error);
  if (auto reason = check_service_config(doc)) return text(400, "Invalid configuration: " + *reason);
  try {
    config_.replace(doc);
  } catch (const std::system_error& e) {
    sim_.log("ERROR", kConfig, std::string("Could not store the configuration: ") + e.what());
    return text(500, std::string("Could not store the configuration: ") + e.what());
  }
  sim_.log("INFO", kConfig, "Configuration updated from the dashboard");
  return json(ok());
}

HttpReply Api::post_export(const Call&) {
  const std::int64_t now = wall_now_us();
  const Json snapshot = sim_.snapshot();
  Json manifest;
  manifest["created_at"] = iso_timestamp(now);
  manifest["agent"] = "velumo-agent-sim";
  manifest["version"] = snapshot["health"].value("version", Json(nullptr));
  manifest["files"] = {"config.json", "logs/agent.log", "state.json"};
  // The token never goes in: none of these documents hold it.
  const ArchiveFiles files = {
      {"manifest.json", manifest.dump(2) + "\n"},
      {"config.json", config_.get().dump(2) + "\n"},
      {"logs/agent.log", sim_.log_text(2000)},
      {"state.json", snapshot.dump(2, ' ', false, Json::error_handler_t::replace) + "\n"},
  };
  std::string archive;
  try {
    archive = archive_builder_(files);
  } catch (const ArchiveError& e) {
    // Nothing half-built goes out: the operator reads why, support finds it in the log.
    sim_.log("ERROR", kService, std::string("Diagnostics export failed: ") + e.what());
    return text(500, std::string("Could not export diagnostics: ") + e.what());
  }
  HttpReply reply{200, "application/zip", std::move(archive), {}};
  reply.headers.emplace_back("Content-Disposition", "attachment; filename=\"velumo-diagnostics-" +
                                                        iso_date(now) + ".zip\"");
  sim_.log("INFO", kService,
           "Diagnostics archive exported (" + std::to_string(reply.body.size()) + " bytes)");
  return reply;
}

// ------------------------------------------------------------------ controls

namespace {

std::optional<double> number_in(const Json& body, const char* key, double lo, double hi,
                                std::string& error) {
  const auto it = body.find(key);
  if (it == body.end()) return std::nullopt;
  if (!it->is_number() || it->get<double>() < lo || it->get<double>() > hi) {
    error = std::string(key) + " must be a number from " + Json(lo).dump() + " to " + Json(hi).dump();
    return std::nullopt;
  }
  return it->get<double>();
}

#define VELUMO_BODY(var, required)                               \
  auto var##_parsed = json_body(call.request, required);         \
  if (auto* e = std::get_if<HttpReply>(&var##_parsed)) return *e; \
  const Json& var = std::get<Json>(var##_parsed)

}  // namespace

HttpReply Api::post_sim_approve(const Call&) {
  if (!sim_.approve()) return text(409, "No device sign-in is pending");
  Json j = ok();
  j["status"] = "AUTHORIZED";
  return json(j);
}

HttpReply Api::get_sim_clock(const Call&) { return json(sim_.clock_state()); }

HttpReply Api::post_sim_clock(const Call& call) {
  VELUMO_BODY(body, true);
  std::string error;
  const auto speed = number_in(body, "speed", 0, 1000, error);
  if (!error.empty()) return text(400, error);
  std::optional<bool> running;
  if (const auto it = body.find("running"); it != body.end()) {
    if (!it->is_boolean()) return text(400, "running must be true or false");
    running = it->get<bool>();
  }
  sim_.set_clock(running, speed);
  return json(sim_.clock_state());
}

HttpReply Api::post_sim_advance(const Call& call) {
  VELUMO_BODY(body, true);
  std::string error;
  const auto seconds = number_in(body, "seconds", 0, 86400, error);
  if (!error.empty()) return text(400, error);
  if (!seconds) return text(400, "seconds is required");
  sim_.advance(*seconds);
  return json(sim_.clock_state());
}

HttpReply Api::post_sim_series(const Call& call) {
  VELUMO_BODY(body, true);
  if (auto error = sim_.put_series(body)) return text(400, *error);
  return json(ok());
}

HttpReply Api::post_sim_discovered(const Call& call) {
  VELUMO_BODY(body, true);
  if (auto error = sim_.put_discovered(body)) return text(400, *error);
  return json(ok());
}

HttpReply Api::post_sim_auth(const Call& call) {
  VELUMO_BODY(body, true);
  if (auto error = sim_.put_auth(body)) return text(400, *error);
  return json(sim_.auth_status());
}

HttpReply Api::post_sim_logs(const Call& call) {
  VELUMO_BODY(body, true);
  if (auto error = sim_.put_logs(body)) return text(400, *error);
  return json(ok());
}

HttpReply Api::post_sim_version(const Call& call) {
  VELUMO_BODY(body, true);
  const auto it = body.find("version");
  if (it == body.end() || !(it->is_string() || it->is_null())) {
    return text(400, "version must be a string, or null to leave it out of /health");
  }
  sim_.set_version(it->is_null() ? std::nullopt : std::optional<std::string>(it->get<std::string>()));
  return json(sim_.health());
}

HttpReply Api::post_sim_faults(const Call& call) {
  VELUMO_BODY(body, true);
  const auto rules = body.find("rules");
  if (rules == body.end() || !rules->is_array()) return text(400, "rules must be an array");
  std::vector<Fault> parsed;
  for (std::size_t i = 0; i < rules->size(); ++i) {
    const Json& r = (*rules)[i];
    const std::string where = "rules[" + std::to_string(i) + "]";
    if (!r.is_object()) return text(400, where + " must be an object");
    for (const auto& [key, value] : r.items()) {
      static const std::vector<std::string> known = {"method", "path", "status", "body",
                                                     "content_type", "delay_ms", "times"};
      if (std::find(known.begin(), known.end(), key) == known.end()) {
        return text(400, where + ": unknown member \"" + key + "\"");
      }
    }
    Fault f;
    const auto path = r.find("path");
    if (path == r.end() || !path->is_string() || path->get<std::string>().rfind('/', 0) != 0) {
      return text(400, where + ".path must be a path beginning with /");
    }
    f.path = path->get<std::string>();
    if (f.path.rfind("/sim/", 0) == 0 || f.path == "/sim") {
      return text(400, where + ".path cannot name a /sim control");
    }
    if (r.contains("method")) {
      if (!r["method"].is_string()) return text(400, where + ".method must be a string");
      f.method = r["method"].get<std::string>();
    }
    if (r.contains("status")) {
      if (!r["status"].is_number_integer() || r["status"].get<std::int64_t>() < 200 ||
          r["status"].get<std::int64_t>() > 599) {
        return text(400, where + ".status must be a whole number from 200 to 599");
      }
      f.status = r["status"].get<int>();
    }
    for (const char* key : {"body", "content_type"}) {
      if (r.contains(key) && !r[key].is_string()) return text(400, where + "." + key + " must be a string");
    }
    f.body = r.value("body", std::string());
    f.content_type = r.value("content_type", std::string("text/plain; charset=utf-8"));
    if (r.contains("delay_ms")) {
      if (!r["delay_ms"].is_number_integer() || r["delay_ms"].get<std::int64_t>() < 0 ||
          r["delay_ms"].get<std::int64_t>() > 30000) {
        return text(400, where + ".delay_ms must be a whole number from 0 to 30000");
      }
      f.delay_ms = r["delay_ms"].get<int>();
    }
    if (r.contains("times")) {
      if (!r["times"].is_number_integer() || r["times"].get<std::int64_t>() < 1 ||
          r["times"].get<std::int64_t>() > 1'000'000) {
        return text(400, where + ".times must be a whole number from 1 to 1000000");
      }
      f.times = r["times"].get<int>();
    }
    if (!f.status && f.delay_ms == 0) return text(400, where + " needs a status or a delay_ms");
    parsed.push_back(std::move(f));
  }
  {
    std::scoped_lock lock(faults_mutex_);
    faults_ = std::move(parsed);
  }
  Json j = ok();
  j["rules"] = rules->size();
  return json(j);
}

HttpReply Api::post_sim_scenario(const Call& call) {
  VELUMO_BODY(body, true);
  const auto name = body.find("scenario");
  const auto scenario = name != body.end() && name->is_string()
                            ? parse_scenario(name->get<std::string>())
                            : std::nullopt;
  if (!scenario) return text(400, "scenario must be \"demo\", \"empty\" or \"busy\"");
  std::uint64_t seed = 1;
  if (const auto it = body.find("seed"); it != body.end()) {
    if (!it->is_number_unsigned()) return text(400, "seed must be a whole number");
    seed = it->get<std::uint64_t>();
  }
  sim_.reset(*scenario, seed);
  return json(sim_.clock_state());
}

}  // namespace velumo::sim
