/*
 * Gives the tests three ways to reach the agent: InProcessApi passes requests straight to the API
 * object, AgentTest runs a real server and talks to it over HTTP, and raw_exchange() writes
 * arbitrary bytes to a port. Both agent helpers keep their files in a TempDir that goes away with
 * them. With AgentTest, start() must come first, because it fills in the port and token that
 * client(), auth() and the JSON helpers use. Those helpers report problems as test failures and
 * still return a value, so the calling test goes on.
 */
#include "test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace velumo::sim::test {

TempDir::TempDir() {
  // An empty TMPDIR counts as unset; otherwise the folder would be created directly under the
  // root.
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/velumo-agent-sim-XXXXXX";
  // mkdtemp overwrites the six X characters in place, so it needs a writable buffer with a
  // terminating zero.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!::mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
  path_ = name.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload reports failure without throwing, which matters in a destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::filesystem::path& path) {
  // A file that cannot be opened gives an empty string, not an error.
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::string raw_exchange(int port, const std::string& bytes, int timeout_ms) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // A failed connection returns the same empty string as a peer that closes without answering.
  if (fd < 0) return {};
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return {};
  }
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // Without MSG_NOSIGNAL, a peer that closes early would raise SIGPIPE and end the whole test
    // program.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    // A failed send does not end the exchange: the server may have answered before it stopped
    // reading, so the reply is still collected.
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string out;
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  // The timeout starts anew after each chunk, so it limits silence, not the total time. The
  // sending side stays open, so an unfinished request looks to the server like a slow client.
  while (::poll(&p, 1, timeout_ms) > 0) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

HeldPort::HeldPort(int port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The socket is closed by hand before the throw, because the destructor does not run for an
  // object whose constructor fails.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 4) != 0) {
    ::close(fd_);
    throw std::runtime_error("cannot hold a port");
  }
  // For port 0 the number is known only after bind, so it is read back from the socket.
  socklen_t len = sizeof addr;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
}

HeldPort::~HeldPort() { ::close(fd_); }

namespace {

// Lets the load happen inside the initialiser list, so the simulation is built from a
// configuration that has already been read.
ConfigStore& loaded(ConfigStore& config) {
  config.load();
  return config;
}

}  // namespace

// Members are initialised in the order the class declares them: folder, configuration, simulation,
// token, API. Each uses earlier ones, so reordering the declarations would hand out objects not
// yet built.
InProcessApi::InProcessApi(DocumentWriter writer, Scenario scenario)
    : config(dir.path() / "config.json", std::move(writer)),
      sim(loaded(config), Simulation::Settings{scenario, 1, 0, "1.0.0-test"}),
      api(sim, config, OriginPolicy{}, token) {
  // No socket is opened; the number only has to agree with the Host header that call() sends.
  api.set_port(kPort);
}

Response InProcessApi::call(const std::string& method, const std::string& target,
                            const std::string& body, HeaderList headers) {
  Request request;
  request.method = method;
  request.set_target(target);
  request.headers = {{"Host", "127.0.0.1:" + std::to_string(kPort)}, {"X-IPC-Token", token}};
  for (auto& header : headers) request.headers.push_back(std::move(header));
  request.body = body;
  return api.handle(request);
}

Response InProcessApi::post_json(const std::string& target, const Json& body) {
  return call("POST", target, body.dump(), {{"Content-Type", "application/json"}});
}

void AgentTest::start(Scenario scenario, std::vector<std::string> origins, double speed,
                      std::uint64_t seed) {
  Options options;
  // Port 0 avoids clashes between tests running at once; the real number comes back from start().
  options.port = 0;
  options.token_file = token_file();
  options.data_dir = dir.path() / "data";
  options.scenario = scenario;
  options.speed = speed;
  options.seed = seed;
  options.extra_origins = std::move(origins);
  server = std::make_unique<AgentServer>(options);
  port = server->start();
  token = server->token();
}

void AgentTest::stop() {
  // May be called repeatedly: a test can stop the agent itself and TearDown then finds nothing
  // left to do.
  if (server) server->stop();
  server.reset();
}

void AgentTest::TearDown() { stop(); }

httplib::Client AgentTest::client() const {
  httplib::Client c("127.0.0.1", port);
  // The limits, in seconds, turn a hanging agent into a failed result. Each call builds a new
  // client, so no connection is carried over.
  c.set_connection_timeout(5);
  c.set_read_timeout(10);
  return c;
}

Json AgentTest::get_json(const std::string& path) const {
  auto res = client().Get(path, auth());
  if (!res) {
    // ADD_FAILURE is used because the fatal ASSERT macros need a function that returns void.
    ADD_FAILURE() << "GET " << path << ": no reply";
    return Json();
  }
  EXPECT_EQ(res->status, 200) << "GET " << path << ": " << res->body;
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/json") << path;
  return Json::parse(res->body, nullptr, false);
}

httplib::Result AgentTest::post(const std::string& path, const Json& body) const {
  return client().Post(path, auth(), body.dump(), "application/json");
}

Json AgentTest::post_ok(const std::string& path, const Json& body) const {
  auto res = post(path, body);
  if (!res) {
    ADD_FAILURE() << "POST " << path << ": no reply";
    return Json();
  }
  EXPECT_EQ(res->status, 200) << "POST " << path << ": " << res->body;
  return Json::parse(res->body, nullptr, false);
}

std::string encode_segment(const std::string& in) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type keeps bytes above 127 positive, as isalnum and the table index below
  // require. For example '/' (0x2F) becomes %2F, and the two UTF-8 bytes C3 A9 become %C3%A9.
  for (const unsigned char c : in) {
    if (std::isalnum(c) || std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0f];
    }
  }
  return out;
}

}  // namespace velumo::sim::test
