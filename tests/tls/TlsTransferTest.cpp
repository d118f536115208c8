// Reads on an established TLS connection through the TCP connection: how
// a server's close ends a body, and what a failure reports.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "base/Stream.h"
#include "stack/IdStackExceptions.h"
#include "tcp/IdTCPClient.h"
#include "tests/tls/TlsTestPeers.h"

namespace {

// A client connected through a TLS handler to a scripted server.
struct TlsClient {
  explicit TlsClient(int APort, int AReadTimeout) {
    client.SetIOHandler(handler.get());
    client.SetHost("localhost");
    client.SetPort(APort);
    client.ReadTimeout = AReadTimeout;
    client.EstablishConnection(5000);
  }
  ~TlsClient() { client.CloseConnection(); }

  std::unique_ptr<TIdSSLIOHandlerSocket> handler = NewTrustingHandler();
  TIdTCPClient client;
};

// Several records, so that the close comes after data that takes more
// than one receive.
std::string Body() {
  std::string body;
  for (int i = 0; i < 4000; ++i)
    body += "line " + std::to_string(i) + " of the body\n";
  return body;
}

// Many servers close without close_notify. The end of the body is the
// same with or without a read time-out (a readiness check before each
// receive) and with or without the notice.
TEST_F(TlsTest, BodyReadUntilCloseEndsWithOrWithoutCloseNotify) {
  const std::string body = Body();
  for (bool closeNotify : {true, false}) {
    for (int readTimeout : {0, 3000}) {
      SCOPED_TRACE(std::string(closeNotify ? "close_notify" : "no close_notify") +
                   ", ReadTimeout " + std::to_string(readTimeout));
      ScriptedTlsServer server([&](int AFd, TIdSSLSocket& ATls) {
        ASSERT_TRUE(SendText(ATls, body));
        // The FIN goes out first, so the close_notify that ends the TLS
        // object afterwards cannot follow it.
        if (!closeNotify) shutdown(AFd, SHUT_WR);
      });
      TlsClient tls(server.Port(), readTimeout);
      TStringStream received;
      try {
        tls.client.ReadIntoStream(received, -1, true);
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
      EXPECT_EQ(received.DataString(), body);
    }
  }
}

// A record that fails its integrity check is a TLS failure, not a socket
// error: the exception carries OpenSSL's reason, also when a readiness
// check met the record first.
TEST_F(TlsTest, DamagedRecordRaisesOpenSSLsReason) {
  for (int readTimeout : {0, 3000}) {
    SCOPED_TRACE("ReadTimeout " + std::to_string(readTimeout));
    ScriptedTlsServer server([](int AFd, TIdSSLSocket&) {
      // An application-data record of 32 bytes that no key produced.
      const std::string record = std::string("\x17\x03\x03\x00\x20", 5) + std::string(32, 'x');
      send(AFd, record.data(), record.size(), MSG_NOSIGNAL);
    });
    TlsClient tls(server.Port(), readTimeout);
    try {
      tls.client.ReadLine();
      ADD_FAILURE() << "nothing raised";
    } catch (const EIdOSSLTransferError& e) {
      EXPECT_EQ(e.Message(), "SSL read failed: " + e.Reason());
      EXPECT_EQ(e.Reason().rfind("error:", 0), 0u) << e.Reason();
      EXPECT_NE(e.Reason().find("bad record mac"), std::string::npos) << e.Reason();
    }
  }
}

// A failure of the socket under TLS keeps its number, as on a plain
// socket: a reset is a reset, also when a readiness check met it first.
TEST_F(TlsTest, ResetUnderTlsIsASocketError) {
  for (int readTimeout : {0, 3000}) {
    SCOPED_TRACE("ReadTimeout " + std::to_string(readTimeout));
    ScriptedTlsServer server([](int AFd, TIdSSLSocket&) {
      // Closing with a zero linger time resets the connection. The close
      // comes from putting a fresh socket in the descriptor's place, so
      // that the close_notify sent when the TLS object ends goes nowhere.
      const linger reset{1, 0};
      setsockopt(AFd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      const int spare = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      dup2(spare, AFd);
      close(spare);
    });
    TlsClient tls(server.Port(), readTimeout);
    try {
      tls.client.ReadLine();
      ADD_FAILURE() << "nothing raised";
    } catch (const EIdSocketError& e) {
      EXPECT_EQ(e.SocketErrorCode(), 10054) << e.Message();
    }
  }
}

}  // namespace
