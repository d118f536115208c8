// The handler of an accepted connection: the server handshake with a
// context that belongs to the server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/tls/TlsTestPeers.h"

namespace {

class TlsServerSideTest : public TlsTest {
 protected:
  void SetUp() override {
    TlsTest::SetUp();
    FContext.CertFile = Certs().ServerCertFile();
    FContext.KeyFile = Certs().ServerKeyFile();
    FContext.ConfigureContext(roleServer);
  }

  // Accepts one connection from the listener into AServer and runs the
  // server handshake.
  void Accept(TIdSSLIOHandlerSocket& AServer) {
    AServer.OpenHandler();
    ASSERT_TRUE(AServer.SocketBinding()->AcceptFrom(FListener.Fd()));
    AServer.SetPeerContext(&FContext);
    AServer.PrepareAccepted();
  }

  TIdSSLContext FContext;
  SilentListener FListener;
};

TEST_F(TlsServerSideTest, AcceptedHandlerSpeaksTls) {
  std::vector<std::string> texts;
  std::string received;
  std::thread server([&] {
    TIdSSLIOHandlerSocket handler;
    handler.OnStatusInfo = [&](const std::string& AMsg) { texts.push_back(AMsg); };
    Accept(handler);
    received = ReceiveLine(handler);
    SendText(handler, "welcome\n");
    ReceiveLine(handler);  // until the client closes
    handler.CloseHandler();
    // The server's context is the server's: closing only forgets it.
    EXPECT_EQ(handler.SSLContext(), nullptr);
  });
  auto client = NewTrustingHandler();
  ConnectHandler(*client, "localhost", FListener.Port());
  ASSERT_TRUE(SendText(*client, "hello server\n"));
  EXPECT_EQ(ReceiveLine(*client), "welcome\n");
  client->CloseHandler();
  server.join();
  EXPECT_EQ(received, "hello server\n");
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back().rfind("Cipher: name = ", 0), 0u);
  EXPECT_NE(FContext.ContextHandle(), nullptr);
}

TEST_F(TlsServerSideTest, FailedAcceptClosesTheHandler) {
  std::thread client([&] {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(FListener.Port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      const char text[] = "this is no TLS client\r\n\r\n";
      send(fd, text, sizeof text - 1, MSG_NOSIGNAL);
      char buffer[256];
      while (recv(fd, buffer, sizeof buffer, 0) > 0) {
      }
    }
    close(fd);
  });
  TIdSSLIOHandlerSocket handler;
  ExpectError<EIdOSSLAcceptError>([&] { Accept(handler); }, "Error accepting connection with SSL.");
  EXPECT_FALSE(handler.HandlerConnected());
  client.join();
}

}  // namespace
