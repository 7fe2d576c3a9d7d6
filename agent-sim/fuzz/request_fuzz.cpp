// libFuzzer target for the agent's whole request path: made-up requests go through
// Api::handle exactly as the server's adapter hands them over (method, path, query, headers,
// body), with no sockets. Each input starts from the same fresh agent (an empty world, seed 1,
// its clock stopped) and may hold several requests, so that one request can set up what the
// next one meets (faults, series, a scenario, the hostile mode).
//
// Input: requests separated by a line "%%". A request is a request line "METHOD TARGET", then
// "Name: value" header lines, an empty line and the body. Host and X-IPC-Token are added when
// a request does not name them.
//
// The same entry point replays the corpus in the tests (replay_main.cpp), without libFuzzer.
#include <stdlib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "api.h"
#include "clock_util.h"
#include "defaults.h"
#include "origin_policy.h"
#include "request_target.h"
#include "service_config.h"
#include "simulation.h"

using namespace velumo::sim;

namespace {

constexpr int kPort = 19400;
constexpr std::size_t kMaxRequests = 8;
// Longer advances only repeat the steps a shorter one takes, at a cost of up to a second each.
constexpr double kMaxFuzzAdvanceSecs = 3600;
const std::string kToken(64, 'f');

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < kMaxRequests) {
    const auto at = text.find(separator);
    if (at == std::string_view::npos) break;
    parts.push_back(text.substr(0, at));
    text.remove_prefix(at + separator.size());
  }
  parts.push_back(text);
  return parts;
}

std::string_view next_line(std::string_view& text) {
  const auto end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

Request parse_request(std::string_view text) {
  Request request;
  const std::string_view first = next_line(text);
  const auto space = first.find(' ');
  request.method = std::string(first.substr(0, space));
  request.set_target(space == std::string_view::npos ? std::string_view{}
                                                     : first.substr(space + 1));
  bool host = false;
  bool token = false;
  while (!text.empty()) {
    const std::string_view line = next_line(text);
    if (line.empty()) break;
    const auto colon = line.find(':');
    std::string name(line.substr(0, colon));
    std::string value(colon == std::string_view::npos ? std::string_view{}
                                                      : line.substr(colon + 1));
    value.erase(0, value.find_first_not_of(' '));
    host = host || iequals(name, "Host");
    token = token || iequals(name, "X-IPC-Token");
    request.headers.emplace_back(std::move(name), std::move(value));
  }
  if (!host) request.headers.emplace_back("Host", "127.0.0.1:" + std::to_string(kPort));
  if (!token) request.headers.emplace_back("X-IPC-Token", kToken);
  // As the adapter does: a body over the limit is dropped and flagged.
  if (text.size() > kMaxBodyBytes) {
    request.body_too_large = true;
  } else {
    request.body = std::string(text);
  }
  return request;
}

// Keeps an advance within kMaxFuzzAdvanceSecs (the body is otherwise passed on as it came).
void shorten_advance(Request& request) {
  const auto target = parse_target(request.path, request.query);
  if (!target || target->path() != "/sim/advance") return;
  std::string error;
  Json body = parse_outside_json(request.body, error);
  if (!body.is_object()) return;
  const auto seconds = body.find("seconds");
  if (seconds == body.end() || !seconds->is_number() ||
      seconds->get<double>() <= kMaxFuzzAdvanceSecs) {
    return;
  }
  *seconds = kMaxFuzzAdvanceSecs;
  request.body = body.dump();
}

// Properties of the parsers the request path leans on.
void check_parsers(const Request& request) {
  if (const auto target = parse_target(request.path, request.query)) {
    // Every accepted target has at least one segment and a path that parses back to them.
    if (target->segments.empty() || target->path().front() != '/') std::abort();
  }
  if (const auto origin = request.header("Origin")) {
    // A normalised origin is a fixed point.
    if (const auto normal = normalise_origin(*origin);
        normal && normalise_origin(*normal) != normal) {
      std::abort();
    }
  }
}

bool has_header(const Response& reply, std::string_view name) {
  for (const auto& [key, value] : reply.headers) {
    if (iequals(key, name)) return true;
  }
  return false;
}

// What every reply must be, whatever came in. `spoilt`: faults or the hostile mode were put in
// place on purpose, so a reply may carry anything.
void check_reply(const Response& reply, bool spoilt) {
  if (reply.status < 200 || reply.status > 599) std::abort();
  if (!has_header(reply, "Vary")) std::abort();
  if (reply.status == 204) return;
  if (reply.content_type.empty()) std::abort();
  if (!spoilt && reply.pace != Pace::at_once) std::abort();
  // The agent's own JSON always parses.
  if (reply.content_type == "application/json" && !spoilt &&
      Json::parse(reply.body, nullptr, false).is_discarded()) {
    std::abort();
  }
}

// The moment the wall clock stands still at, so that replies and worlds repeat exactly.
constexpr std::int64_t kStoppedAtUs = 1'767'225'600'000'000;  // 2026-01-01T00:00:00Z

// Worlds are built once for each scenario, seed and configuration and copied after that: a
// busy world takes far longer to build than to copy.
constexpr std::size_t kMaxWorldsKept = 64;

void make_world_once(World& world, Scenario scenario, std::uint64_t seed, const Json& config,
                     std::int64_t now_us) {
  struct Built {
    Scenario scenario;
    std::uint64_t seed;
    std::int64_t now_us;
    Json config;
    World world;
  };
  static std::vector<Built> built;
  for (const Built& b : built) {
    if (b.scenario == scenario && b.seed == seed && b.now_us == now_us && b.config == config) {
      world = b.world;
      return;
    }
  }
  populate(world, scenario, config, now_us);
  // Worlds of posted configurations are rarely asked for again; the cap keeps memory bounded.
  if (built.size() < kMaxWorldsKept) built.push_back(Built{scenario, seed, now_us, config, world});
}

// A folder of its own for the configuration file, in memory where /dev/shm is there: only
// inputs that write the configuration touch it. Removed when the process ends.
std::filesystem::path config_folder() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm")
                                                          : fs::temp_directory_path();
  std::string pattern = (base / "velumo-agent-sim-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  static fs::path made;
  made = pattern;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(made, ignored);
  });
  return made;
}

struct Agent {
  Agent()
      : config(config_folder() / "config.json",
               [this](const std::filesystem::path& file, std::string_view text) {
                 config_changed = true;
                 write_document_file(file, text);
               }) {
    stop_wall_clock_at(kStoppedAtUs);
    config.load();
    defaults = config.get();
  }

  // A fresh simulation and API on the configuration of the defaults: the world, the clock,
  // the faults and the hostile mode all start over, so one input never sees another's.
  Api& fresh() {
    api.reset();
    sim.reset();
    if (config_changed) config.replace(defaults);
    config_changed = false;
    sim = std::make_unique<Simulation>(
        config, Simulation::Settings{Scenario::empty, 1, 0, "fuzz"}, make_world_once);
    api = std::make_unique<Api>(*sim, config, OriginPolicy({"http://127.0.0.1:5173"}), kToken);
    api->set_port(kPort);
    api->faults().set_sleep([](std::chrono::milliseconds) {});
    api->hostile().set_sizes(HostileSizes{4096, 40, 200});
    return *api;
  }

  // Set by every write of the configuration; declared before the store that writes.
  bool config_changed = false;
  ConfigStore config;
  Json defaults;
  std::unique_ptr<Simulation> sim;
  std::unique_ptr<Api> api;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Agent agent;
  Api& api = agent.fresh();
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  bool spoilt = false;
  for (const std::string_view text : split(input, "\n%%\n")) {
    Request request = parse_request(text);
    shorten_advance(request);
    check_parsers(request);
    const bool config_write = request.method == "POST" && request.path == "/config";
    const Json before = config_write ? agent.config.get() : Json();
    const Response reply = api.handle(request);
    check_reply(reply, spoilt);
    if (config_write) {
      const Json after = agent.config.get();
      if (reply.status == 200 && !spoilt) {
        // An accepted document is kept as posted, and survives the trip through its text.
        std::string error;
        const Json posted = parse_outside_json(request.body, error);
        if (after != posted || Json::parse(posted.dump(2)) != posted) std::abort();
      } else if (reply.status >= 400 && after != before) {
        // A refused document changes nothing.
        std::abort();
      }
    }
    spoilt = spoilt ||
             ((request.path == "/sim/faults" || request.path == "/sim/hostile") &&
              reply.status == 200);
  }
  return 0;
}
