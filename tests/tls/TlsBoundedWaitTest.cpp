// Waits that a peer controls stay within their limits: closing does not
// wait for a peer that has stopped reading.
#include <gtest/gtest.h>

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

// Accepts one connection, runs the server handshake (a TLS 1.3 server sends
// its session tickets right after it) and then the script, with the raw
// socket and the TLS connection.
class ScriptedTlsServer {
 public:
  using Script = std::function<void(int AFd, TIdSSLSocket& ATls)>;
  explicit ScriptedTlsServer(Script AScript)
      : FScript(std::move(AScript)), FThread([this] { Run(); }) {}
  ~ScriptedTlsServer() {
    if (FThread.joinable()) FThread.join();
  }
  int Port() const { return FListener.Port(); }

 private:
  void Run() {
    const int fd = accept(FListener.Fd(), nullptr, nullptr);
    if (fd < 0) return;
    try {
      TIdSSLContext context;
      context.CertFile = TestCertificates::Get().ServerCertFile();
      context.KeyFile = TestCertificates::Get().ServerKeyFile();
      context.ConfigureContext(roleServer);
      TIdSSLSocket tls(nullptr);
      tls.TlsAccept(fd, &context);
      FScript(fd, tls);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "server: " << e.what();
    }
    close(fd);
  }

  SilentListener FListener;
  Script FScript;
  std::thread FThread;
};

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
