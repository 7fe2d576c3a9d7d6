// velumo-agent-sim: the substitute local agent. See agent-sim/README.md.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "options.h"
#include "server.h"

int main(int argc, char** argv) {
  using namespace velumo::sim;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto parsed = parse_options(args);
  if (!parsed) {
    std::cerr << "velumo-agent-sim: " << parsed.error().message << "\n\n" << usage_text();
    return 2;
  }
  const Options& options = *parsed;
  if (options.help) {
    std::cout << usage_text();
    return 0;
  }

  // Signals are taken by sigwait below; block them before any thread starts so none of the
  // server's threads is picked to run a default handler.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  AgentServer server(options);
  int port = -1;
  try {
    port = server.start();
  } catch (const std::exception& e) {
    std::cerr << "velumo-agent-sim: " << e.what() << "\n";
    return 1;
  }
  for (const auto& note : server.notes()) std::cerr << note << "\n";
  std::cerr << "token file: " << options.token_file.string() << "\n"
            << "data dir: " << options.data_dir.string() << "\n"
            << "scenario: " << scenario_name(options.scenario) << ", speed " << options.speed
            << ", seed " << options.seed << "\n"
            // Last, and on a line of its own: tests and scripts wait for this one.
            << "listening on http://127.0.0.1:" << port << std::endl;

  int signal = 0;
  sigwait(&stop_signals, &signal);
  std::cerr << "stopping (" << (signal == SIGINT ? "SIGINT" : "SIGTERM") << ")" << std::endl;
  server.stop();
  return 0;
}
