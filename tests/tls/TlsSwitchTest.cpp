// PlainTransfer: plain bytes and TLS on one socket, in both directions of
// the switch, against a server that starts TLS after a plain exchange (as a
// proxy tunnel or STARTTLS does).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "tests/tls/TlsTestPeers.h"

namespace {

// Reads from a plain socket up to and including a line feed (5 s at most).
std::string ReadPlainLine(int AFd) {
  std::string line;
  char byte = 0;
  while (line.empty() || line.back() != '\n') {
    pollfd wait{AFd, POLLIN, 0};
    if (poll(&wait, 1, 5000) != 1 || recv(AFd, &byte, 1, 0) != 1) break;
    line += byte;
  }
  return line;
}

std::string ReadTlsLine(TIdSSLSocket& ASocket) {
  std::string line;
  char byte = 0;
  while ((line.empty() || line.back() != '\n') && ASocket.Receive(&byte, 1) == 1)
    line += byte;
  return line;
}

// One connection: a plain line and answer, the server side of a TLS
// handshake, a line and answer through TLS, then a plain line again.
class SwitchingServer {
 public:
  SwitchingServer() : FThread([this] { Run(); }) {}
  ~SwitchingServer() { Finish(); }
  int Port() const { return FListener.Port(); }
  // Waits for the connection to end; the fields below are valid afterwards.
  void Finish() {
    if (FThread.joinable()) FThread.join();
  }

  std::string PlainBefore, TlsLine, PlainAfter, Error;

 private:
  void Run() {
    const int fd = accept(FListener.Fd(), nullptr, nullptr);
    if (fd < 0) return;
    try {
      Serve(fd);
    } catch (const std::exception& e) {
      Error = e.what();
    }
    close(fd);
  }

  void Serve(int AFd) {
    PlainBefore = ReadPlainLine(AFd);
    send(AFd, "GO\n", 3, MSG_NOSIGNAL);
    TIdSSLContext context;
    context.CertFile = TestCertificates::Get().ServerCertFile();
    context.KeyFile = TestCertificates::Get().ServerKeyFile();
    context.ConfigureContext(roleServer);
    TIdSSLSocket tls(nullptr);
    tls.TlsAccept(AFd, &context);
    TlsLine = ReadTlsLine(tls);
    const std::string answer = "secret received\n";
    tls.Send(answer.data(), int(answer.size()));
    PlainAfter = ReadPlainLine(AFd);
  }

  SilentListener FListener;
  std::thread FThread;
};

TEST_F(TlsTest, PlainThenTlsThenPlainOnOneSocket) {
  SwitchingServer server;
  std::vector<std::string> texts;
  auto handler = NewTrustingHandler();
  handler->SetPlainTransfer(true);
  ConnectHandler(*handler, "localhost", server.Port());
  EXPECT_EQ(handler->SSLSocket(), nullptr);
  ASSERT_NE(handler->SSLContext(), nullptr);

  ASSERT_TRUE(SendText(*handler, "STARTTLS\n"));
  EXPECT_EQ(ReceiveLine(*handler), "GO\n");

  handler->OnStatusInfo = [&](const std::string& AMsg) { texts.push_back(AMsg); };
  handler->SetPlainTransfer(false);
  EXPECT_FALSE(handler->PlainTransfer());
  ASSERT_NE(handler->SSLSocket(), nullptr);
  ASSERT_TRUE(SendText(*handler, "secret\n"));
  EXPECT_EQ(ReceiveLine(*handler), "secret received\n");

  handler->SetPlainTransfer(true);
  ASSERT_TRUE(SendText(*handler, "plain again\n"));

  handler->CloseHandler();
  server.Finish();

  EXPECT_EQ(server.PlainBefore, "STARTTLS\n");
  EXPECT_EQ(server.TlsLine, "secret\n");
  EXPECT_EQ(server.PlainAfter, "plain again\n");
  EXPECT_EQ(server.Error, "");
  // The context was made at connect time, before the event was set: only
  // the cipher text reaches it.
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind("Cipher: name = ", 0), 0u);
}

TEST_F(TlsTest, SwitchingToTlsNeedsAServerThatSpeaksIt) {
  SilentListener listener;
  auto handler = NewTrustingHandler();
  handler->SetPlainTransfer(true);
  ConnectHandler(*handler, "localhost", listener.Port());
  // The peer accepts nothing and closes: the handshake fails, and the
  // value stays as it was.
  const int peer = accept(listener.Fd(), nullptr, nullptr);
  ASSERT_GE(peer, 0);
  close(peer);
  // Every attempt runs (and fails) a handshake of its own: a failed one
  // leaves no TLS connection that a later switch could take for working.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    ExpectError<EIdOSSLConnectError>([&] { handler->SetPlainTransfer(false); },
                                     "Error connecting with SSL.");
    EXPECT_TRUE(handler->PlainTransfer());
    EXPECT_EQ(handler->SSLSocket(), nullptr);
  }
}

}  // namespace
