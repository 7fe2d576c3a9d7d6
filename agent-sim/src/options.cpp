/*
 * Turns the command line into an Options value and builds the help text. parse_options walks the
 * arguments once, splits each into a name and a value, checks the value and stores it, and returns
 * a message at the first one it refuses. The two paths wait until the loop has ended, because the
 * default data directory depends on the final token file. Extra origins go through
 * normalise_origin, which gives them the form that OriginPolicy compares against.
 */
#include "options.h"

#include <charconv>
#include <cmath>

#include "origin_policy.h"

#ifndef VELUMO_AGENT_SIM_DEFAULT_TOKEN_FILE
// Used only when the build has not defined the macro itself.
#define VELUMO_AGENT_SIM_DEFAULT_TOKEN_FILE "/Library/Application Support/Halvik/Velumo/ipc.token"
#endif

namespace velumo::sim {

std::string default_token_file() { return VELUMO_AGENT_SIM_DEFAULT_TOKEN_FILE; }

std::string usage_text() {
  std::string origins;
  // Each origin brings its own leading space, so the list can follow "Always allowed:" directly.
  for (const auto origin : kBuiltInOrigins) origins += " " + std::string(origin);
  return "Usage: velumo-agent-sim [options]\n"
         "\n"
         "A stand-in for the local Velumo Service: the agent's HTTP interface on 127.0.0.1 with\n"
         "a simulated pipeline, for trying the dashboard and for its tests.\n"
         "\n"
         "Options:\n"
         "  --port N             Listen on port N; 0 lets the system pick a free port. Without\n"
         "                       it the first free port from 19400 to 19410 is taken.\n"
         "  --token-file PATH    Where to write the fresh 64-digit token (owner-only, replaced\n"
         "                       atomically). Default: " + default_token_file() + "\n"
         "  --data-dir DIR       Where the configuration document is kept (config.json).\n"
         "                       Default: the token file's folder + /agent-sim-data\n"
         "  --scenario NAME      demo: a lively department, signed out (default);\n"
         "                       empty: nothing yet; busy: 240 series, 130 discovered, long log.\n"
         "  --speed X            How fast simulated time runs against the wall clock (default 1;\n"
         "                       0 stops it, tests then step it with POST /sim/advance).\n"
         "  --seed N             Seed of the simulated world (default 1): same seed, same world.\n"
         "  --allow-origin O     Also answer cross-origin requests from origin O (for example\n"
         "                       http://127.0.0.1:5173). May be repeated. Always allowed:" +
         origins + "\n"
         "  --help               Show this text.\n"
         "\n"
         "On start it prints \"listening on http://127.0.0.1:<port>\" and the token file's path\n"
         "to standard error; never the token. Stop it with Ctrl+C or SIGTERM.\n"
         "The /sim/... control endpoints are described in agent-sim/README.md.\n";
}

namespace {

// Succeeds only if the number fills the whole text: for "80x" from_chars stops at the x, so ptr is
// not end. It skips no leading spaces, takes no plus sign, and takes a minus sign only for a
// signed T. A refused text may still have changed `out`, as "80x" stores 80.
template <class T>
bool parse_whole(const std::string& text, T& out) {
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && !text.empty();
}

}  // namespace

// A repeated option overwrites its earlier value, except --allow-origin, which collects. --help
// does not end the loop, so a bad argument after it is still an error.
Result<Options> parse_options(const std::vector<std::string>& args) {
  Options options;
  std::optional<std::filesystem::path> token_file;
  std::optional<std::filesystem::path> data_dir;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      continue;
    }
    // Both "--name value" and "--name=value".
    std::string name = arg;
    std::optional<std::string> value;
    // Only the first '=' splits, so "--token-file=/a=b" gives the value "/a=b". "--port=" yields a
    // present but empty value and does not consume the next argument.
    if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    const bool known = name == "--port" || name == "--token-file" || name == "--data-dir" ||
                       name == "--scenario" || name == "--speed" || name == "--seed" ||
                       name == "--allow-origin";
    if (!known) return invalid("Unknown option: " + arg);
    if (!value) {
      if (i + 1 >= args.size()) return invalid("Option " + name + " needs a value");
      // Takes the next argument whatever it looks like: "--port --help" tries "--help" as the port
      // and fails.
      value = args[++i];
    }
    if (name == "--port") {
      int port = -1;
      if (!parse_whole(*value, port) || port < 0 || port > 65535) {
        return invalid("--port must be a whole number from 0 to 65535");
      }
      options.port = port;
    } else if (name == "--token-file") {
      if (value->empty()) return invalid("--token-file must not be empty");
      token_file = *value;
    } else if (name == "--data-dir") {
      if (value->empty()) return invalid("--data-dir must not be empty");
      data_dir = *value;
    } else if (name == "--scenario") {
      const auto scenario = parse_scenario(*value);
      if (!scenario) return invalid("--scenario must be demo, empty or busy");
      options.scenario = *scenario;
    } else if (name == "--speed") {
      // Every refusal ends as -1 for the range check below. With "2x", stod reads one character of
      // two, so `used` differs from the size; text without a number, or out of range, throws.
      double speed = -1;
      try {
        std::size_t used = 0;
        speed = std::stod(*value, &used);
        if (used != value->size()) speed = -1;
      } catch (const std::exception&) {
        speed = -1;
      }
      // isfinite is needed because stod accepts "nan", which compares false with both bounds.
      if (!std::isfinite(speed) || speed < 0 || speed > kMaxSpeed) {
        return invalid("--speed must be a number from 0 to 1000");
      }
      options.speed = speed;
    } else if (name == "--seed") {
      if (!parse_whole(*value, options.seed)) return invalid("--seed must be a whole number");
    } else {
      const auto origin = normalise_origin(*value);
      if (!origin) {
        return invalid(
            "--allow-origin must be an origin like http://127.0.0.1:5173 (scheme, host, "
            "optional port; no path, no wildcard): " +
            *value);
      }
      options.extra_origins.push_back(*origin);
    }
  }
  // Must come before the next line, which reads it: /tmp/x/ipc.token gives the data directory
  // /tmp/x/agent-sim-data.
  options.token_file = token_file.value_or(default_token_file());
  options.data_dir = data_dir.value_or(options.token_file.parent_path() / "agent-sim-data");
  return options;
}

}  // namespace velumo::sim
