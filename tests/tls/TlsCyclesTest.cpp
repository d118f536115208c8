// Many connect/handshake/close cycles leave no descriptor, context or
// connection behind.
#include <gtest/gtest.h>

#include "tests/support/FdCount.h"
#include "tests/tls/TlsTestPeers.h"

namespace {

TEST_F(TlsTest, ThousandHandshakesLeakNoDescriptors) {
  OpensslServer server;
  ASSERT_TRUE(server.Start(Certs().ServerCertFile(), Certs().ServerKeyFile())) << server.Error();
  // One cycle first, so that the libraries' own descriptors (if any) are
  // open before counting.
  {
    auto handler = NewTrustingHandler();
    ConnectHandler(*handler, "127.0.0.1", server.Port());
  }
  const int before = OpenFdCount();
  auto reused = NewTrustingHandler();
  for (int i = 0; i < 1000; ++i) {
    // Half the cycles make a new handler, half reuse one.
    auto fresh = i % 2 == 0 ? NewTrustingHandler() : nullptr;
    TIdSSLIOHandlerSocket& handler = fresh ? *fresh : *reused;
    ConnectHandler(handler, "127.0.0.1", server.Port());
    ASSERT_TRUE(SendText(handler, "x\n"));
    ASSERT_EQ(ReceiveLine(handler), "x\n") << "cycle " << i;
    handler.CloseHandler();
  }
  EXPECT_EQ(OpenFdCount(), before);
}

}  // namespace
