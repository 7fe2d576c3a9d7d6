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

// posix_spawn takes the child's environment as an argument, and passing environ hands over this
// test process's own.
extern char** environ;

namespace velumo::sim::test {
namespace {

// Runs the executable with `args`, collecting standard error through a pipe.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args) {
    int fds[2];
    // The close-on-exec flag keeps the original pipe ends out of the program that is started. The
    // adddup2 actions make copies on descriptors 1 and 2 without that flag, so only standard
    // output and standard error lead into the pipe.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<std::string> all = {VELUMO_AGENT_SIM_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv holds pointers into the strings of `all`, so `all` must not change or go away before
    // posix_spawn returns.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, VELUMO_AGENT_SIM_EXE, &actions, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("spawn");
    }
    // The parent must also give up its write end: while a writer stays open, read() never reports
    // end of file and read_some() could not return `closed`.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    out_ = fds[0];
  }
  ~Child() {
    // Runs only if finish() has not collected the child, for example after a failed ASSERT.
    // SIGKILL cannot be ignored, so the waitpid that follows does not hang.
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
      // Each round scans the collected text again from its start, so a line that came in during an
      // earlier wait is found too. Text after the last newline is left for a later round, since it
      // may be half a line.
      std::size_t start = 0;
      for (std::size_t nl; (nl = text_.find('\n', start)) != std::string::npos; start = nl + 1) {
        // The returned smatch holds iterators into the string it matched, so the line is kept in a
        // member rather than a local. The next call overwrites it and makes an earlier match
        // unusable.
        line_ = text_.substr(start, nl - start);
        std::smatch m;
        if (std::regex_match(line_, m, pattern)) return m;
      }
      if (read_some(100) == Read::closed) break;  // a quiet moment is not the end
    }
    return std::nullopt;
  }

  // Reads the rest of the output and waits for the exit status.
  int finish() {
    // Draining comes before waitpid, because a child blocked on a full pipe would never exit. The
    // loop ends at end of file or after five seconds of silence.
    while (read_some(5000) == Read::data) {
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Once reaped, the process id may be reused, so the destructor must not kill it.
    pid_ = -1;
    // Death by a signal is mapped as shells do it: an unhandled SIGTERM (15) gives 143, which
    // cannot pass for a clean 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Call this before finish(), which sets pid_ to -1; kill() reads -1 as every process the caller
  // may signal.
  void signal(int sig) { ::kill(pid_, sig); }
  const std::string& output() const { return text_; }

 private:
  enum class Read { data, quiet, closed };
  Read read_some(int timeout_ms) {
    pollfd p{out_, POLLIN, 0};
    // When the writers are gone poll reports a hang-up, which counts as ready, so the read below
    // runs and returns 0: that is how `closed` differs from `quiet`.
    if (::poll(&p, 1, timeout_ms) <= 0) return Read::quiet;
    char buf[4096];
    const ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) return Read::closed;
    text_.append(buf, static_cast<std::size_t>(n));
    return Read::data;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  std::string text_;
  std::string line_;
};

TEST(Process, StartsOnAnyPortWritesAPrivateTokenAndStopsCleanly) {
  // Declared before the child, so it is destroyed after it: the process is dead before its folders
  // are removed.
  TempDir dir;
  const auto token_file = dir.path() / "nested" / "run" / "ipc.token";
  Child agent({"--scenario", "demo", "--port", "0", "--token-file", token_file.string(), "--data-dir",
               (dir.path() / "agent-data").string(), "--speed", "0"});
  // Port 0 lets the system choose, so the announced line is the only source of the number used for
  // the client below.
  const auto m = agent.wait_for(std::regex(R"(listening on http://127\.0\.0\.1:(\d+))"));
  ASSERT_TRUE(m) << agent.output();
  const int port = std::stoi((*m)[1]);

  struct stat st {};
  ASSERT_EQ(::stat(token_file.c_str(), &st), 0);
  // The mask drops the file type bits, leaving read and write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string content = read_file(token_file);
  // 64 hexadecimal digits plus the final newline.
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
  // Both agents get the same arguments, so the second replaces the token file while the first is
  // still running. That is why the first token has to be read before this line.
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
  // Exit status 2 stands for a bad command line; a start that fails later, as in the next two
  // tests, exits with 1.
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
  // create_directories also creates the last component, so config.json exists but is a folder and
  // cannot be read as a file.
  std::filesystem::create_directories(config);
  Child agent({"--port", "0", "--token-file", (dir.path() / "t").string(), "--data-dir",
               (dir.path() / "data").string()});
  EXPECT_EQ(agent.finish(), 1);
  EXPECT_NE(agent.output().find(config.string()), std::string::npos) << agent.output();
  EXPECT_NE(agent.output().find("directory"), std::string::npos) << agent.output();
  EXPECT_TRUE(std::filesystem::is_directory(config));
}

}  // namespace
}  // namespace velumo::sim::test
