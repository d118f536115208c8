// Writes of a connection: batches, streams, and sends to a peer that has
// gone.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/ExpectError.h"
#include "tests/tcp/TcpTestSupport.h"

namespace {

// A client whose socket handler counts its sends, connected to APort.
struct CountingClient {
  // The handler is created with the client as owner argument, and only a raw pointer is kept here.
  // Handler is valid only while Client lives.
  explicit CountingClient(int APort) : Client(std::make_unique<TIdTCPClient>()) {
    Handler = Owned<CountingHandler>(Client.get());
    Client->SetIOHandler(Handler);
    Client->SetHost("127.0.0.1");
    Client->SetPort(APort);
    Client->EstablishConnection();
  }
  std::unique_ptr<TIdTCPClient> Client;
  CountingHandler* Handler;
};

TEST(WriteBatch, CollectsUntilTheEndAndSendsOnce) {
  // 16 bytes for the request line with CR LF, 2 for the empty line, 4 for the integer and 1 for
  // "x" make 23.
  ScriptedPeer peer({ReadBytes(23)});
  CountingClient c(peer.Port());
  c.Client->StartWriteBatch(-1);
  c.Client->WriteLine("GET / HTTP/1.1");
  c.Client->WriteLine("");
  // 0x41424344 written big-endian gives the bytes "ABCD".
  c.Client->WriteInt32(0x41424344, true);
  c.Client->WriteText("x");
  EXPECT_EQ(c.Handler->Sends, 0);
  EXPECT_EQ(c.Client->WriteBatch()->Size(), 23);
  c.Client->EndWriteBatch();
  EXPECT_EQ(c.Handler->Sends, 1);
  EXPECT_EQ(c.Client->WriteBatch(), nullptr);
  ASSERT_TRUE(peer.Succeeded()) << peer.Error();
  EXPECT_EQ(peer.Received(), "GET / HTTP/1.1\r\n\r\nABCDx");
}

TEST(WriteBatch, ThresholdSendsThatManyAndKeepsTheRest) {
  ScriptedPeer peer({ReadBytes(100)});
  CountingClient c(peer.Port());
  c.Client->StartWriteBatch(100);
  c.Client->WriteText(std::string(60, 'a'));
  EXPECT_EQ(c.Handler->Sends, 0);
  c.Client->WriteText(std::string(90, 'b'));
  // 60 + 90 = 150 passes the threshold of 100. One send carries the first 100 bytes (60 a's, 40
  // b's) and 50 b's stay in the batch.
  EXPECT_EQ(c.Handler->Sends, 1);
  EXPECT_EQ(c.Client->WriteBatch()->Size(), 50);
  ASSERT_TRUE(peer.Succeeded()) << peer.Error();
  EXPECT_EQ(peer.Received(), std::string(60, 'a') + std::string(40, 'b'));
  // Discarding first drops the remaining 50 bytes, so EndWriteBatch has nothing to send and the
  // count stays 1.
  c.Client->DiscardWriteBatch();
  c.Client->EndWriteBatch();
  EXPECT_EQ(c.Handler->Sends, 1);
}

TEST(WriteText, EmptyTextDoesNothingEvenWhenClosed) {
  TIdTCPClient client;
  EXPECT_NO_THROW(client.WriteText(""));
  // Only a non-empty write needs a connection.
  EXPECT_THROW(client.WriteText("x"), EIdNotConnected);
}

TEST(WriteFromStream, SendsTheStreamInPiecesWithItsCount) {
  std::string body(100000, '\0');
  for (size_t i = 0; i < body.size(); ++i)
    body[i] = char(i * 7);
  ScriptedPeer peer({ReadBytes(4 + int(body.size()))});
  CountingClient c(peer.Port());
  c.Client->SendBufferSize = 32768;
  int written = 0;
  c.Client->OnWorkBegin = [&](TObject*, TWorkMode AMode, int AMax) {
    EXPECT_EQ(AMode, wkWrite);
    EXPECT_EQ(AMax, 100000);
  };
  c.Client->OnWork = [&](TObject*, TWorkMode, int ACount) { written = ACount; };
  TStringStream stream(body);
  c.Client->WriteFromStream(stream, true, true, 0);
  // Pieces of at most 32768 bytes need 4 sends for 100000 bytes; together with a send for the
  // count prefix, that matches the minimum of 5.
  EXPECT_GE(c.Handler->Sends, 5);
  // The count goes before the work bracket opens.
  EXPECT_EQ(written, 100000);
  ASSERT_TRUE(peer.Succeeded()) << peer.Error();
  // 100000 is 0x000186A0, sent big-endian ahead of the body.
  EXPECT_EQ(peer.Received(), std::string("\x00\x01\x86\xA0", 4) + body);
}

TEST(WriteFileContents, MissingFileRaises) {
  TIdTCPClient client;
  ExpectError<EIdFileNotFound>([&] { client.WriteFileContents("/nonexistent/file.bin"); },
                               "File \"/nonexistent/file.bin\" not found");
}

// A peer that has reset the connection must surface as EIdSocketError, not
// as SIGPIPE ending the process.
TEST(WriteRaw, SendToAPeerThatHasGoneRaisesSocketError) {
  // The peer resets only once the client has connected and spoken: a reset
  // racing the connect itself would fail the connect instead.
  ScriptedPeer peer({ReadUntil("hello\n"), Reset()});
  auto client = ConnectedClient(peer.Port());
  client->WriteText("hello\n");
  // Waiting for the peer's script ensures the reset has been sent before writing starts.
  ASSERT_TRUE(peer.WaitDone());
  const std::string block(65536, 'z');
  bool raised = false;
  // The first writes after a reset can still succeed into the local send buffer, and only a later
  // one sees the reset. Up to 200 blocks of 64 KiB are tried.
  for (int i = 0; i < 200 && !raised; ++i) {
    try {
      client->WriteText(block);
    } catch (const EIdSocketError& e) {
      raised = true;
      EXPECT_EQ(e.SocketErrorCode(), 10054);
    }
  }
  EXPECT_TRUE(raised);
  // The failed send also leaves the client disconnected.
  EXPECT_FALSE(client->IsConnected());
}

TEST(WriteRaw, SendAfterAnOrderlyCloseRaisesSocketError) {
  ScriptedPeer peer({Close()});
  auto client = ConnectedClient(peer.Port());
  ASSERT_TRUE(peer.WaitDone());
  bool raised = false;
  // After an orderly close, an early send can still succeed and only draws a reset from the peer,
  // so writing repeats until one fails.
  for (int i = 0; i < 200 && !raised; ++i) {
    try {
      client->WriteText("ping\r\n");
    } catch (const EIdSocketError&) {
      raised = true;
    }
  }
  EXPECT_TRUE(raised);
}

}  // namespace
