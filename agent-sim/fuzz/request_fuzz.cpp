// libFuzzer target for the agent's whole request path: made-up requests go through
// Api::handle exactly as the server's adapter hands them over (method, path, query, headers,
// body), with no sockets. Each input starts a fresh agent and may hold several requests, so
// that one request can set up what the next one meets (faults, series, a scenario).
//
// Input: requests separated by a line "%%". A request is a request line "METHOD TARGET", then
// "Name: value" header lines, an empty line and the body. Host and X-IPC-Token are added when
// a request does not name them.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "api.h"
#include "defaults.h"
#include "origin_policy.h"
#include "request_target.h"
#include "service_config.h"
#include "simulation.h"

using namespace velumo::sim;

namespace {

constexpr int kPort = 19400;
constexpr std::size_t kMaxRequests = 8;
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

// What every reply must be, whatever came in.
void check_reply(const Response& reply, bool faults_injected) {
  if (reply.status < 200 || reply.status > 599) std::abort();
  if (!has_header(reply, "Vary")) std::abort();
  if (reply.status == 204) return;
  if (reply.content_type.empty()) std::abort();
  // The agent's own JSON always parses; an injected fault may answer anything on purpose.
  if (reply.content_type == "application/json" && !faults_injected &&
      Json::parse(reply.body, nullptr, false).is_discarded()) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The configuration is kept in memory only: the file is never there, and never written.
  ConfigStore config(
      std::filesystem::temp_directory_path() / "velumo-agent-sim-fuzz-absent" / "config.json",
      [](const std::filesystem::path&, std::string_view) {});
  config.load();
  // An empty world is quick to make; an input reaches the others with POST /sim/scenario.
  Simulation sim(config, Simulation::Settings{Scenario::empty, 1, 0, "fuzz"});
  Api api(sim, config, OriginPolicy({"http://127.0.0.1:5173"}), kToken);
  api.set_port(kPort);
  api.faults().set_sleep([](std::chrono::milliseconds) {});

  bool faults_injected = false;
  for (const std::string_view text : split(input, "\n%%\n")) {
    const Request request = parse_request(text);
    check_parsers(request);
    const Response reply = api.handle(request);
    check_reply(reply, faults_injected);
    if (request.method == "POST" && request.path == "/config" && reply.status == 200 &&
        !faults_injected) {
      // An accepted document is kept as posted, and survives the trip through its stored text.
      std::string error;
      const Json posted = parse_outside_json(request.body, error);
      if (config.get() != posted || Json::parse(posted.dump(2)) != posted) std::abort();
    }
    faults_injected = faults_injected || (request.path == "/sim/faults" && reply.status == 200);
  }
  return 0;
}
