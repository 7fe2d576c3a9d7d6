// The executable as an operator and the README start it: command line, token file, the
// machine-readable "listening on" line, and a clean stop.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "test_support.h"

extern char** environ;

namespace velumo::sim::test {
namespace {

// Runs the executable with `args`, collecting standard error through a pipe.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<std::string> all = {VELUMO_AGENT_SIM_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, VELUMO_AGENT_SIM_EXE, &actions, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("spawn");
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    out_ = fds[0];
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
  }

  // Reads output until `pattern` matches a line or the time runs out; returns the match.
  std::optional<std::smatch> wait_for(const std::regex& pattern, int timeout_ms = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      std::size_t start = 0;
      for (std::size_t nl; (nl = text_.find('\n', start)) != std::string::npos; start = nl + 1) {
        line_ = text_.substr(start, nl - start);
        std::smatch m;
        if (std::regex_match(line_, m, pattern)) return m;
      }
      if (!read_some(100) && closed_) break;
    }
    return std::nullopt;
  }

  // Reads the rest of the output and waits for the exit status.
  int finish() {
    while (read_some(5000)) {
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  void signal(int sig) { ::kill(pid_, sig); }
  const std::string& output() const { return text_; }

 private:
  // False when nothing came within the time, or the output has ended (closed_): a slow start
  // (a sanitizer build, a busy machine) is waited for until wait_for's deadline.
  bool read_some(int timeout_ms) {
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return false;
    char buf[4096];
    const ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    text_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  std::string text_;
  std::string line_;
  bool closed_ = false;
};

// A port held by another program, made the way the stand-in makes its own listening socket.
class HeldPort {
 public:
  explicit HeldPort(int port = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 4) != 0) {
      throw std::runtime_error("cannot hold a port");
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~HeldPort() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(Process, StartsOnAnyPortWritesAPrivateTokenAndStopsCleanly) {
  TempDir dir;
  const auto token_file = dir.path() / "nested" / "run" / "ipc.token";
  Child agent({"--scenario", "demo", "--port", "0", "--token-file", token_file.string(), "--data-dir",
               (dir.path() / "agent-data").string(), "--speed", "0"});
  const auto m = agent.wait_for(std::regex(R"(listening on http://127\.0\.0\.1:(\d+))"));
  ASSERT_TRUE(m) << agent.output();
  const int port = std::stoi((*m)[1]);

  struct stat st {};
  ASSERT_EQ(::stat(token_file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string content = read_file(token_file);
  ASSERT_EQ(content.size(), 65u);
  EXPECT_EQ(content.back(), '\n');
  const std::string token = content.substr(0, 64);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  // No leftovers of the atomic write beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(token_file.parent_path()), {}), 1);

  httplib::Client client("127.0.0.1", port);
  EXPECT_EQ(client.Get("/health")->status, 200);
  EXPECT_EQ(client.Get("/status/summary", {{"X-IPC-Token", token}})->status, 200);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "agent-data" / "config.json"));

  agent.signal(SIGTERM);
  EXPECT_EQ(agent.finish(), 0);
  EXPECT_FALSE(std::filesystem::exists(token_file));  // a stopped agent leaves no stale token
  EXPECT_NE(agent.output().find(token_file.string()), std::string::npos);
  EXPECT_EQ(agent.output().find(token), std::string::npos);  // the token is never printed
}

TEST(Process, EachStartWritesAFreshTokenAndOnlyItsOwnIsRemoved) {
  TempDir dir;
  const auto token_file = dir.path() / "ipc.token";
  const std::vector<std::string> args = {"--port", "0", "--token-file", token_file.string(), "--data-dir",
                                         dir.path().string()};
  Child first(args);
  ASSERT_TRUE(first.wait_for(std::regex("listening on .*"))) << first.output();
  const std::string first_token = read_file(token_file);
  Child second(args);
  ASSERT_TRUE(second.wait_for(std::regex("listening on .*"))) << second.output();
  const std::string second_token = read_file(token_file);
  EXPECT_NE(first_token, second_token);

  first.signal(SIGINT);
  EXPECT_EQ(first.finish(), 0);
  EXPECT_EQ(read_file(token_file), second_token);  // not the first one's to remove
  second.signal(SIGTERM);
  EXPECT_EQ(second.finish(), 0);
  EXPECT_FALSE(std::filesystem::exists(token_file));
}

TEST(Process, HelpExplainsEveryOptionAndBadOptionsFail) {
  Child help({"--help"});
  EXPECT_EQ(help.finish(), 0);
  for (const char* option : {"--port", "--token-file", "--data-dir", "--scenario", "--speed", "--seed",
                             "--allow-origin", "--help", "19400", "19410", "velumo://localhost"}) {
    EXPECT_NE(help.output().find(option), std::string::npos) << option;
  }
  Child bad({"--scenario", "huge"});
  EXPECT_EQ(bad.finish(), 2);
  EXPECT_NE(bad.output().find("--scenario"), std::string::npos);
}

TEST(Process, APortInUseIsReportedNotShared) {
  HeldPort holder;
  TempDir dir;
  Child agent({"--port", std::to_string(holder.port()), "--token-file", (dir.path() / "t").string(),
               "--data-dir", dir.path().string()});
  EXPECT_EQ(agent.finish(), 1);
  EXPECT_NE(agent.output().find(std::to_string(holder.port())), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "t"));  // no token for an agent that never ran
}

TEST(Process, AnUnreadableConfigurationStopsTheStartWithItsNameAndReason) {
  TempDir dir;
  const auto config = dir.path() / "data" / "config.json";
  std::filesystem::create_directories(config);
  Child agent({"--port", "0", "--token-file", (dir.path() / "t").string(), "--data-dir",
               (dir.path() / "data").string()});
  EXPECT_EQ(agent.finish(), 1);
  EXPECT_NE(agent.output().find(config.string()), std::string::npos) << agent.output();
  EXPECT_NE(agent.output().find("directory"), std::string::npos) << agent.output();
  EXPECT_TRUE(std::filesystem::is_directory(config));
}

TEST(Listener, ALoopThatFailsAtOnceEndsTheStartWithItsError) {
  // No listening socket: the library's loop returns at once. Before, the start waited for it
  // for ever (the test's time limit catches that).
  httplib::Server never_bound;
  EXPECT_THROW(
      {
        try {
          start_listening(never_bound, 0).join();
        } catch (const std::runtime_error& e) {
          EXPECT_NE(std::string(e.what()).find("listener"), std::string::npos);
          throw;
        }
      },
      std::runtime_error);

  httplib::Server bound;
  exclusive_socket_options(bound);
  const int port = bound.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread loop = start_listening(bound, port);
  EXPECT_TRUE(bound.is_running());
  bound.stop();
  loop.join();
}

TEST(PortChoice, TakesTheFirstFreePortOfTheRangeAndNeverOneInUse) {
  // In production the range is 19400-19410; other agents may be running there now, so this
  // works on a port the system hands out instead.
  int port = 0;
  {
    HeldPort holder;  // another agent on the only port of the range
    port = holder.port();
    httplib::Server mine;
    exclusive_socket_options(mine);
    EXPECT_EQ(bind_first_free(mine, port, port), -1);
  }
  httplib::Server again;
  exclusive_socket_options(again);
  ASSERT_EQ(bind_first_free(again, port, port), port);
  // Release the port the way the agent does: run and stop the server.
  std::thread listener([&] { again.listen_after_bind(); });
  while (!again.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  again.stop();
  listener.join();
}

}  // namespace
}  // namespace velumo::sim::test
