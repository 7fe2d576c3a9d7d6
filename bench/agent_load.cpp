// Load benchmark of the substitute agent: while busy clients post configurations, advance the
// simulated clock by up to a day and read the series list, a prober asks for /health the way a
// page being loaded does (a fresh connection each time, as the port probe makes it). Prints the
// probe's latency (p50, p95, p99, max), what the clients did, every error, and whether the
// stored configuration was always one of the documents posted; exits 1 when a target is missed:
//   /health p99 <= 10 ms, no error, the configuration always one of those posted.
//
//   velumo_agent_load_bench --agent <velumo-agent-sim> [--seconds 30] [--clients 16]
//
// Run it through bench/agent-load, which builds nothing and runs it in a private network.
#include <fcntl.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr double kHealthP99TargetMs = 10;

struct Agent {
  pid_t pid = -1;
  int port = 0;
  std::string token;
  fs::path dir;
};

// Starts the agent with a busy world and its clock running, and waits for its "listening" line.
Agent start_agent(const std::string& exe) {
  Agent agent;
  char pattern[] = "/tmp/velumo-agent-load-XXXXXX";
  if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  agent.dir = pattern;
  const std::string token_file = (agent.dir / "ipc.token").string();
  const std::string data_dir = (agent.dir / "data").string();
  const std::string log_file = (agent.dir / "agent.log").string();
  std::vector<std::string> args = {exe,        "--port",     "0",  "--token-file", token_file,
                                   "--data-dir", data_dir,   "--scenario", "busy", "--seed",
                                   "1",        "--speed",    "1"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (posix_spawn(&agent.pid, exe.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("cannot start " + exe);
  }
  posix_spawn_file_actions_destroy(&actions);
  const std::regex listening(R"(listening on http://127\.0\.0\.1:(\d+))");
  for (int i = 0; i < 300 && agent.port == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ifstream in(log_file);
    std::stringstream text;
    text << in.rdbuf();
    std::smatch m;
    const std::string log = text.str();
    if (std::regex_search(log, m, listening)) agent.port = std::stoi(m[1]);
  }
  if (agent.port == 0) throw std::runtime_error("the agent did not start");
  std::ifstream token(token_file);
  std::getline(token, agent.token);
  return agent;
}

void stop_agent(const Agent& agent) {
  ::kill(agent.pid, SIGTERM);
  int status = 0;
  ::waitpid(agent.pid, &status, 0);
  std::error_code ec;
  fs::remove_all(agent.dir, ec);
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
  return values[at];
}

struct Tally {
  std::atomic<long> config_posts{0}, advances{0}, series_reads{0}, config_reads{0};
  std::atomic<long> errors{0};
  std::atomic<long> foreign_configs{0};
  std::mutex error_mutex;
  std::vector<std::string> first_errors;

  void error(const std::string& what) {
    ++errors;
    std::scoped_lock lock(error_mutex);
    if (first_errors.size() < 10) first_errors.push_back(what);
  }
};

// Every document any client posted, by its marker; the stored one must always be among them
// (or the defaults the agent started with).
class Posted {
 public:
  void add(const std::string& marker) {
    std::scoped_lock lock(mutex_);
    markers_.insert(marker);
  }
  bool holds(const Json& doc) {
    const auto it = doc.find("bench_marker");
    if (it == doc.end()) return !any_accepted_;
    std::scoped_lock lock(mutex_);
    return it->is_string() && markers_.count(it->get<std::string>()) > 0;
  }
  void accepted() { any_accepted_ = true; }

 private:
  std::mutex mutex_;
  std::set<std::string> markers_;
  std::atomic<bool> any_accepted_{false};
};

}  // namespace

int main(int argc, char** argv) {
  std::string exe;
  int seconds = 30;
  int clients = 16;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--agent") exe = argv[i + 1];
    else if (name == "--seconds") seconds = std::stoi(argv[i + 1]);
    else if (name == "--clients") clients = std::stoi(argv[i + 1]);
    else {
      std::cerr << "unknown option " << name << "\n";
      return 2;
    }
  }
  if (exe.empty()) {
    std::cerr << "usage: velumo_agent_load_bench --agent <velumo-agent-sim> [--seconds 30] "
                 "[--clients 16]\n";
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  const Agent agent = start_agent(exe);
  const httplib::Headers auth = {{"X-IPC-Token", agent.token}};
  Tally tally;
  Posted posted;

  Json base;
  {
    httplib::Client c("127.0.0.1", agent.port);
    auto res = c.Get("/config", auth);
    if (!res || res->status != 200) {
      std::cerr << "cannot read the configuration\n";
      stop_agent(agent);
      return 1;
    }
    base = Json::parse(res->body);
  }

  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  std::vector<std::thread> workers;
  for (int id = 0; id < clients; ++id) {
    workers.emplace_back([&, id] {
      httplib::Client c("127.0.0.1", agent.port);
      c.set_keep_alive(true);
      c.set_read_timeout(60);
      std::mt19937 rng(static_cast<unsigned>(id));
      for (long n = 0; Clock::now() < deadline; ++n) {
        const int op = static_cast<int>((n + id) % 3);
        if (op == 0) {
          Json doc = base;
          const std::string marker = "client-" + std::to_string(id) + "-" + std::to_string(n);
          doc["bench_marker"] = marker;
          doc["behavior"]["poll_interval_secs"] = static_cast<int>(rng() % 120);
          posted.add(marker);
          auto res = c.Post("/config", auth, doc.dump(), "application/json");
          if (!res || res->status != 200) {
            tally.error("POST /config: " + (res ? std::to_string(res->status) : httplib::to_string(res.error())));
          } else {
            posted.accepted();
            ++tally.config_posts;
          }
        } else if (op == 1) {
          // Mostly an hour, now and then a whole day (the longest an advance may be).
          const int secs = rng() % 8 == 0 ? 86400 : 3600;
          auto res = c.Post("/sim/advance", auth, Json({{"seconds", secs}}).dump(), "application/json");
          if (!res || res->status != 200) {
            tally.error("POST /sim/advance: " + (res ? std::to_string(res->status) : httplib::to_string(res.error())));
          } else {
            ++tally.advances;
          }
        } else {
          auto res = c.Get("/series?limit=200", auth);
          if (!res || res->status != 200) {
            tally.error("GET /series: " + (res ? std::to_string(res->status) : httplib::to_string(res.error())));
          } else {
            ++tally.series_reads;
          }
        }
      }
    });
  }

  // The probe and, between probes, a read of the stored configuration.
  std::vector<double> health_ms;
  std::thread prober([&] {
    for (long n = 0; Clock::now() < deadline; ++n) {
      const auto t0 = Clock::now();
      httplib::Client c("127.0.0.1", agent.port);
      c.set_read_timeout(30);
      auto res = c.Get("/health");
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      if (!res || res->status != 200) {
        tally.error("GET /health: " + (res ? std::to_string(res->status) : httplib::to_string(res.error())));
      } else {
        health_ms.push_back(ms);
      }
      if (n % 5 == 0) {
        auto config = c.Get("/config", auth);
        if (!config || config->status != 200) {
          tally.error("GET /config failed");
        } else {
          ++tally.config_reads;
          if (!posted.holds(Json::parse(config->body))) ++tally.foreign_configs;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  for (auto& w : workers) w.join();
  prober.join();

  // The file on disk, read after the last write: whole, and one of the documents posted.
  bool file_ok = false;
  {
    std::ifstream in(agent.dir / "data" / "config.json");
    std::stringstream text;
    text << in.rdbuf();
    const Json stored = Json::parse(text.str(), nullptr, false);
    file_ok = !stored.is_discarded() && posted.holds(stored);
  }
  stop_agent(agent);

  const double p99 = percentile(health_ms, 0.99);
  std::printf("%d busy clients for %d s against the busy world (clock running):\n", clients, seconds);
  std::printf("  POST /config %ld, POST /sim/advance %ld, GET /series?limit=200 %ld\n",
              tally.config_posts.load(), tally.advances.load(), tally.series_reads.load());
  std::printf("GET /health on a fresh connection, %zu probes:\n", health_ms.size());
  std::printf("  p50 %.2f ms  p95 %.2f ms  p99 %.2f ms  max %.2f ms\n", percentile(health_ms, 0.5),
              percentile(health_ms, 0.95), p99,
              health_ms.empty() ? 0.0 : *std::max_element(health_ms.begin(), health_ms.end()));
  std::printf("errors: %ld\n", tally.errors.load());
  for (const auto& e : tally.first_errors) std::printf("  %s\n", e.c_str());
  std::printf("stored configuration read %ld times: %ld not one of the documents posted; file on "
              "disk %s\n",
              tally.config_reads.load(), tally.foreign_configs.load(),
              file_ok ? "one of them" : "NOT one of them");
  const bool met = p99 <= kHealthP99TargetMs && tally.errors == 0 && tally.foreign_configs == 0 &&
                   file_ok && !health_ms.empty();
  std::printf("targets (/health p99 <= %.0f ms, 0 errors, configuration always one posted): %s\n",
              kHealthP99TargetMs, met ? "met" : "MISSED");
  return met ? 0 : 1;
}
