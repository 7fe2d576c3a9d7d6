// The endpoints of the workstation's account and settings: sign-in, the configuration
// document and the diagnostics export.
#include <system_error>

#include "api_support.h"
#include "clock_util.h"
#include "defaults.h"
#include "handlers.h"
#include "pipeline_rules.h"

namespace velumo::sim {

namespace {

Response get_auth_status(Services& s, const Call&) { return json(s.sim.sign_in().status()); }

Response post_device_start(Services& s, const Call&) {
  // A refused start comes back as an error result and not as an exception, so error_reply gives it
  // its HTTP form.
  const auto started = s.sim.sign_in().start_device_flow();
  return started ? json(*started) : error_reply(started.error());
}

Response get_device_status(Services& s, const Call&) {
  return json(s.sim.sign_in().device_status());
}

Response post_logout(Services& s, const Call&) {
  s.sim.sign_in().logout();
  return json(ok_body());
}

Response get_config(Services& s, const Call&) { return json(s.config.get()); }

Response post_config(Services& s, const Call& call) {
  // The media type is checked before the body is parsed, so a wrong type gets 415 even when the
  // body is also malformed.
  if (!is_json_media_type(call.request.header("Content-Type"))) {
    return text(415, "Content-Type must be application/json");
  }
  std::string error;
  const Json doc = parse_outside_json(call.request.body, error);
  // The parser reports failure through a discarded value, with the reason in error. This test must
  // come before check_service_config, which expects a parsed document.
  if (doc.is_discarded()) return text(400, "Invalid configuration: " + error);
  if (auto checked = check_service_config(doc); !checked) {
    return text(400, "Invalid configuration: " + checked.error().message);
  }
  // By this point the document has passed its checks, so a failure here concerns storage and is
  // answered with 500, not 400. Only std::system_error is handled; any other exception leaves the
  // handler.
  try {
    s.config.replace(doc);
  } catch (const std::system_error& e) {
    const std::string why = std::string("Could not store the configuration: ") + e.what();
    s.sim.log().add("ERROR", kConfig, why);
    return text(500, why);
  }
  s.sim.log().add("INFO", kConfig, "Configuration updated from the dashboard");
  return json(ok_body());
}

Response post_export(Services& s, const Call&) {
  // The time is read once, so created_at in the manifest and the date in the file name agree even
  // when the export runs across midnight UTC.
  const std::int64_t now = wall_now_us();
  // One snapshot feeds both the version in the manifest and state.json, so the two cannot
  // disagree. It is dumped with the replace handler because a strict dump throws on invalid UTF-8.
  const Json snapshot = s.sim.snapshot();
  Json manifest;
  manifest["created_at"] = iso_timestamp(now);
  manifest["agent"] = "velumo-agent-sim";
  // A test can take the version out of the health data; the manifest then says null and keeps the
  // member.
  manifest["version"] = snapshot["health"].value("version", Json(nullptr));
  manifest["files"] = {"config.json", "logs/agent.log", "state.json"};
  // The token never goes in: none of these documents hold it.
  const ArchiveFiles files = {
      {"manifest.json", manifest.dump(2) + "\n"},
      {"config.json", s.config.get().dump(2) + "\n"},
      {"logs/agent.log", s.sim.log().text(kDiagnosticsLogLines)},
      {"state.json", snapshot.dump(2, ' ', false, Json::error_handler_t::replace) + "\n"},
  };
  std::string archive;
  try {
    // The builder is injected, and ArchiveError is the one failure turned into a reply here; a
    // replacement that throws another type bypasses this handling.
    archive = s.archive(files);
  } catch (const ArchiveError& e) {
    // Nothing half-built goes out: the operator reads why, support finds it in the log.
    s.sim.log().add("ERROR", kService, std::string("Diagnostics export failed: ") + e.what());
    return text(500, std::string("Could not export diagnostics: ") + e.what());
  }
  Response reply{200, "application/zip", std::move(archive), {}};
  reply.headers.emplace_back("Content-Disposition", "attachment; filename=\"velumo-diagnostics-" +
                                                        iso_date(now) + ".zip\"");
  // Logged after packing, so an archive does not contain the line about its own export. The size
  // comes from reply.body because archive has been moved from.
  s.sim.log().add("INFO", kService,
                  "Diagnostics archive exported (" + std::to_string(reply.body.size()) + " bytes)");
  return reply;
}

}  // namespace

// The handlers above are local to this file, so a new one is reachable only once it has a row
// here, with its path given as separate segments.
std::vector<Route> account_routes() {
  return {
      {"GET", {"auth", "status"}, &get_auth_status},
      {"POST", {"auth", "device", "start"}, &post_device_start},
      {"GET", {"auth", "device", "status"}, &get_device_status},
      {"POST", {"auth", "logout"}, &post_logout},
      {"GET", {"config"}, &get_config},
      {"POST", {"config"}, &post_config},
      {"POST", {"diagnostics", "export"}, &post_export},
  };
}

}  // namespace velumo::sim
