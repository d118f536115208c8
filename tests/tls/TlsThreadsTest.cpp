// Several clients in threads of their own at once: TLS connections (the
// library's first load among them when this test runs alone), refused
// connects, and network components made and freed while others work, so
// that the socket stack comes and goes under them.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "stack/IdStackExceptions.h"
#include "tcp/IdTCPClient.h"
#include "tests/tls/TlsTestPeers.h"

namespace {

constexpr int kThreads = 4;
constexpr int kRounds = 3;

// A loopback port that nothing listens on: bound, then closed.
int RefusingPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), length);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

std::string ReadTlsLine(TIdSSLSocket& ASocket) {
  std::string line;
  char byte = 0;
  while ((line.empty() || line.back() != '\n') && line.size() < 256 &&
         ASocket.Receive(&byte, 1) == 1)
    line += byte;
  return line;
}

// One round of one thread: a TLS exchange whose answer names the thread
// and round, then a refused connect, which must report its own number.
void RunRound(int AThread, int ARound, int ARefusingPort) {
  const std::string line = "thread " + std::to_string(AThread) + " round " + std::to_string(ARound);
  ScriptedTlsServer server(
      [&](int, TIdSSLSocket& ATls) { SendText(ATls, "echo " + ReadTlsLine(ATls)); });
  {
    TIdTCPClient client;
    auto handler = NewTrustingHandler();
    client.SetIOHandler(handler.get());
    client.SetHost("localhost");
    client.SetPort(server.Port());
    client.ReadTimeout = 10000;
    client.EstablishConnection(10000);
    client.WriteLine(line);
    EXPECT_EQ(client.ReadLine(), "echo " + line);
    client.CloseConnection();
  }
  TIdTCPClient refused;
  refused.SetHost("127.0.0.1");
  refused.SetPort(ARefusingPort);
  try {
    refused.EstablishConnection(ARound % 2 == 0 ? -1 : 5000);
    ADD_FAILURE() << "connected to a closed port";
  } catch (const EIdSocketError& e) {
    EXPECT_EQ(e.SocketErrorCode(), 10061) << e.Message();
  }
}

TEST_F(TlsTest, ClientsInSeveralThreadsAtOnce) {
  const int refusingPort = RefusingPort();
  std::mutex errorsLock;
  std::vector<std::string> errors;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        try {
          RunRound(t, round, refusingPort);
        } catch (const std::exception& e) {
          std::lock_guard<std::mutex> guard(errorsLock);
          errors.push_back("thread " + std::to_string(t) + ": " + e.what());
        }
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  for (const std::string& error : errors)
    ADD_FAILURE() << error;
}

}  // namespace
