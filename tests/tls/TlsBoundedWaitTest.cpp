// Waits that a peer controls stay within their limits: a readability wait
// counts only whole records, closing does not wait for a peer that has
// stopped reading, and a silent server does not outlast the connect limit.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/tls/TlsTestPeers.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point AStart) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - AStart).count();
}

// Reads until the client closes, waiting 10 s at most for each read.
void AwaitClientClose(int AFd) {
  char buffer[4096];
  pollfd wait{AFd, POLLIN, 0};
  while (poll(&wait, 1, 10000) == 1 && recv(AFd, buffer, sizeof buffer, 0) > 0) {
  }
}

TEST_F(TlsTest, WaitReadableCountsOnlyWholeRecords) {
  std::promise<void> sendData;
  std::promise<void> sendPartial;
  ScriptedTlsServer server([&](int AFd, TIdSSLSocket& ATls) {
    sendData.get_future().wait_for(std::chrono::seconds(10));
    ATls.Send("late\n", 5);
    sendPartial.get_future().wait_for(std::chrono::seconds(10));
    // The header of an application-data record of 64 bytes, and 3 of them.
    const char partial[] = "\x17\x03\x03\x00\x40xyz";
    send(AFd, partial, sizeof partial - 1, MSG_NOSIGNAL);
    AwaitClientClose(AFd);
  });
  auto handler = NewTrustingHandler();
  ConnectHandler(*handler, "localhost", server.Port());

  // Only the session tickets have come: nothing to read, within the limit.
  Clock::time_point start = Clock::now();
  EXPECT_FALSE(handler->WaitReadable(300));
  EXPECT_GE(MsSince(start), 290);
  EXPECT_LT(MsSince(start), 3000);
  EXPECT_FALSE(handler->WaitReadable(0));

  sendData.set_value();
  ASSERT_TRUE(handler->WaitReadable(5000));
  char buffer[16];
  ASSERT_EQ(handler->ReceiveBytes(buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer, 5), "late\n");

  // A record that never completes is not readable either.
  sendPartial.set_value();
  start = Clock::now();
  EXPECT_FALSE(handler->WaitReadable(300));
  EXPECT_LT(MsSince(start), 3000);
  EXPECT_FALSE(handler->WaitReadable(0));
  handler->CloseHandler();
}

TEST_F(TlsTest, CloseDoesNotWaitForAPeerThatStoppedReading) {
  std::promise<void> closed;
  ScriptedTlsServer server([&](int, TIdSSLSocket&) {
    // Reads nothing until the client has closed, or 5 s have passed; the
    // close with unread bytes then resets a client that is still blocked.
    closed.get_future().wait_for(std::chrono::seconds(5));
  });
  auto handler = NewTrustingHandler();
  ConnectHandler(*handler, "localhost", server.Port());
  // Fill the socket's send path until nothing more fits.
  const int fd = handler->SocketBinding()->SocketId();
  const std::vector<char> chunk(65536, 'f');
  int chunks = 0;
  while (chunks < 4096 && send(fd, chunk.data(), chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0)
    ++chunks;
  ASSERT_LT(chunks, 4096);

  const Clock::time_point start = Clock::now();
  handler->CloseHandler();
  EXPECT_LT(MsSince(start), 2000);
  EXPECT_FALSE(handler->HandlerConnected());
  closed.set_value();
}

}  // namespace

// The connect's time limit also bounds the handshake with a server that
// accepts and then says nothing.
TEST_F(TlsTest, ConnectTimeoutLimitsTheHandshake) {
  SilentListener listener;
  std::promise<void> done;
  std::thread watchdog([&] {
    // Should the handshake still wait after 5 s, a reset ends it.
    if (done.get_future().wait_for(std::chrono::seconds(5)) == std::future_status::ready) return;
    close(accept(listener.Fd(), nullptr, nullptr));
  });
  auto handler = NewTrustingHandler();
  handler->OpenHandler();
  const Clock::time_point start = Clock::now();
  ExpectError<EIdOSSLConnectError>(
      [&] { handler->ConnectTo("localhost", listener.Port(), "", 0, 0, 0, 400); },
      "Error connecting with SSL.");
  EXPECT_GE(MsSince(start), 390);
  EXPECT_LT(MsSince(start), 3000);
  done.set_value();
  watchdog.join();
}
