#include "listener.h"

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>

#include "defaults.h"

namespace velumo::sim {

namespace {
constexpr const char* kLoopback = "127.0.0.1";
}

void exclusive_socket_options(httplib::Server& server) {
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    // SO_REUSEADDR only lets a restarted agent take its port back out of TIME_WAIT.
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
}

int bind_first_free(httplib::Server& server, int first, int last) {
  for (int port = first; port <= last; ++port) {
    if (server.bind_to_port(kLoopback, port)) return port;
  }
  return -1;
}

std::thread start_listening(httplib::Server& server, int port) {
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::thread loop([&server, ended] {
    server.listen_after_bind();
    ended->store(true);
  });
  auto fail = [&](const std::string& why) {
    server.stop();
    loop.join();
    throw std::runtime_error("the HTTP listener " + why);
  };
  // Nothing stops the loop while this waits, so a loop that has ended has failed (the
  // library's loop without a listening socket returns at once).
  while (!server.is_running() && !ended->load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (ended->load()) fail("stopped at once");
  // A loop that was seen running may still have ended right after: only an answer from the
  // port shows that it serves. Any reply will do; the time-outs keep the wait bounded.
  httplib::Client probe(kLoopback, port);
  probe.set_connection_timeout(kListenerProbeConnectSecs);
  probe.set_read_timeout(kListenerProbeReadSecs);
  const auto reply = probe.Get("/health");
  if (!reply || ended->load()) {
    fail("does not answer on 127.0.0.1:" + std::to_string(port) +
         (reply ? "" : " (" + httplib::to_string(reply.error()) + ")"));
  }
  return loop;
}

void release_bound(httplib::Server& server, int port) {
  try {
    std::thread loop = start_listening(server, port);
    server.stop();
    loop.join();
  } catch (const std::exception&) {
    // The loop never ran, so there is nothing to release.
  }
}

}  // namespace velumo::sim
