// The listening socket: an exclusive port, the first free one of a range, and a start that
// ends with an error instead of waiting for a listener that is not there.
#include "listener.h"
#include "test_support.h"

namespace velumo::sim::test {
namespace {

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
