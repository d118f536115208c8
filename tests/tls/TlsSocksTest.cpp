// TLS through a SOCKS proxy: the negotiation goes to the proxy in plain
// bytes, then the handshake runs with the server behind it, whose
// certificate must name the host asked for. SOCKS 4 and 5 go through
// dante; dante takes the SOCKS 4A address 0.0.0.1 literally, so 4A goes
// through a small relay here that speaks it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "tests/support/DanteServer.h"
#include "tests/tls/TlsTestPeers.h"

namespace {

// Reads exactly ACount bytes, 5 s at most for each piece.
bool ReadExact(int AFd, char* ABuffer, size_t ACount) {
  for (size_t done = 0; done < ACount;) {
    pollfd wait{AFd, POLLIN, 0};
    if (poll(&wait, 1, 5000) != 1) return false;
    const ssize_t n = recv(AFd, ABuffer + done, ACount - done, 0);
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// Reads up to and including a zero byte.
bool ReadZeroEnded(int AFd, std::string& VText) {
  char byte = 1;
  while (VText.size() < 512 && ReadExact(AFd, &byte, 1)) {
    if (byte == 0) return true;
    VText += byte;
  }
  return false;
}

// Accepts one SOCKS 4A client, connects to 127.0.0.1 at the asked port when
// the asked name is "localhost", and relays both ways until either side
// closes or is silent for 5 s.
class Socks4ARelay {
 public:
  Socks4ARelay() : FThread([this] { Run(); }) {}
  ~Socks4ARelay() {
    if (FThread.joinable()) FThread.join();
  }
  int Port() const { return FListener.Port(); }

 private:
  void Run() {
    const int client = accept(FListener.Fd(), nullptr, nullptr);
    if (client < 0) return;
    char head[8];
    std::string user;
    std::string host;
    if (ReadExact(client, head, sizeof head) && ReadZeroEnded(client, user) &&
        ReadZeroEnded(client, host) && std::string(head + 4, 4) == std::string("\0\0\0\1", 4)) {
      uint16_t port = 0;
      std::memcpy(&port, head + 2, 2);
      Relay(client, host == "localhost" ? ConnectTo(ntohs(port)) : -1);
    }
    close(client);
  }

  static int ConnectTo(int APort) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(APort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    close(fd);
    return -1;
  }

  static void Relay(int AClient, int ATarget) {
    const char reply[8] = {0, char(ATarget >= 0 ? 90 : 91), 0, 0, 0, 0, 0, 0};
    send(AClient, reply, sizeof reply, MSG_NOSIGNAL);
    if (ATarget < 0) return;
    pollfd both[2] = {{AClient, POLLIN, 0}, {ATarget, POLLIN, 0}};
    char buffer[16384];
    while (poll(both, 2, 5000) > 0) {
      const int from = (both[0].revents != 0) ? 0 : 1;
      const ssize_t n = recv(both[from].fd, buffer, sizeof buffer, 0);
      if (n <= 0 || send(both[1 - from].fd, buffer, size_t(n), MSG_NOSIGNAL) != n) break;
    }
    close(ATarget);
  }

  SilentListener FListener;
  std::thread FThread;
};

// Connects through the proxy at AProxyPort to a TLS server named
// "localhost" and checks one line each way.
void EchoThroughSocks(TSocksVersion AVersion, int AProxyPort, int AServerPort) {
  auto handler = NewTrustingHandler();
  TIdSocksInfo* socks = handler->SocksInfo();
  socks->Version = AVersion;
  socks->Host = "127.0.0.1";
  socks->Port = AProxyPort;
  handler->OpenHandler();
  handler->ConnectTo("localhost", AServerPort, "", 0, 0, 0, 5000);
  ASSERT_NE(handler->SSLSocket(), nullptr);
  ASSERT_TRUE(SendText(*handler, "through the proxy\n"));
  EXPECT_EQ(ReceiveLine(*handler), Reversed("through the proxy\n"));
  handler->CloseHandler();
}

class TlsThroughDante : public TlsTest, public ::testing::WithParamInterface<TSocksVersion> {};

TEST_P(TlsThroughDante, HandshakeAndEchoBehindTheProxy) {
  OpensslServer server;
  ASSERT_TRUE(server.Start(Certs().ServerCertFile(), Certs().ServerKeyFile())) << server.Error();
  DanteServer dante;
  if (!dante.Started()) GTEST_SKIP() << dante.Error();
  try {
    EchoThroughSocks(GetParam(), dante.Port(), server.Port());
  } catch (const std::exception& e) {
    FAIL() << e.what() << "\n" << dante.Log();
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, TlsThroughDante, ::testing::Values(svSocks4, svSocks5));

TEST_F(TlsTest, HandshakeAndEchoBehindASocks4AProxy) {
  OpensslServer server;
  ASSERT_TRUE(server.Start(Certs().ServerCertFile(), Certs().ServerKeyFile())) << server.Error();
  Socks4ARelay relay;
  EchoThroughSocks(svSocks4A, relay.Port(), server.Port());
}

}  // namespace
