// An intercept on a live connection: it sees every block in both
// directions, may change bytes and sizes, and follows connect and close.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "tests/tcp/TcpTestSupport.h"
#include "util/IdGlobal.h"

namespace {

// The size is read before rewinding, so the result holds the whole stream whatever its current
// position was.
std::string ReadAll(TStream& AStream) {
  std::string bytes(size_t(AStream.Size()), '\0');
  AStream.SetPosition(0);
  AStream.ReadBuffer(bytes.data(), int64_t(bytes.size()));
  return bytes;
}

// Truncates and rewrites, so the new content may be shorter or longer than the old.
void Replace(TStream& AStream, const std::string& ABytes) {
  AStream.SetSize(0);
  AStream.SetPosition(0);
  AStream.WriteString(ABytes);
}

TEST(ConnectionIntercept, FiltersBothDirectionsAndFollowsTheConnection) {
  TIdConnectionIntercept intercept;
  int connects = 0;
  int disconnects = 0;
  intercept.OnConnect = [&](TObject*) { ++connects; };
  intercept.OnDisconnect = [&](TObject*) { ++disconnects; };
  intercept.OnReceive = [](TObject*, TStream& AStream) {
    Replace(AStream, UpperCaseAscii(ReadAll(AStream)));
  };
  // Appending "!" makes every sent block one byte longer. The peer's count of 6 bytes ("hello!")
  // checks that the size change reaches the wire.
  intercept.OnSend = [](TObject*, TStream& AStream) { Replace(AStream, ReadAll(AStream) + "!"); };

  ScriptedPeer peer({ReadBytes(6), Send("abc\ndef\n"), ReadUntilClosed()});
  TIdTCPClient client;
  client.SetIntercept(&intercept);
  client.SetHost("127.0.0.1");
  client.SetPort(peer.Port());
  client.EstablishConnection();
  EXPECT_EQ(connects, 1);
  EXPECT_EQ(intercept.AttachedConnection(), &client);
  client.WriteText("hello");
  // The receive filter runs before lines are split, so both lines arrive upper-cased.
  EXPECT_EQ(client.ReadLine(), "ABC");
  EXPECT_EQ(client.ReadLine(), "DEF");
  client.CloseConnection();
  EXPECT_EQ(disconnects, 1);
  // After the close the intercept is detached from the client.
  EXPECT_EQ(intercept.AttachedConnection(), nullptr);
  ASSERT_TRUE(peer.Succeeded()) << peer.Error();
  EXPECT_EQ(peer.Received(), "hello!");
}

// Leaving the block destroys the intercept. The client must clear its pointer, so the later
// connect uses no intercept.
TEST(ConnectionIntercept, DestroyedInterceptIsForgotten) {
  ScriptedPeer peer({Send("x\n"), Stall(2000)});
  TIdTCPClient client;
  {
    TIdConnectionIntercept intercept;
    client.SetIntercept(&intercept);
  }
  EXPECT_EQ(client.Intercept(), nullptr);
  client.SetHost("127.0.0.1");
  client.SetPort(peer.Port());
  client.EstablishConnection();
  EXPECT_EQ(client.ReadLine(), "x");
}

TEST(WriteFileContents, SendsTheWholeFile) {
  const std::string name = testing::TempDir() + "linkgrab-tcp-file.bin";
  // A 70000-byte pattern of i % 251 includes zero bytes, so a copy that stops at a NUL or loses a
  // block would show in the comparison.
  std::string content(70000, '\0');
  for (size_t i = 0; i < content.size(); ++i)
    content[i] = char(i % 251);
  std::ofstream(name, std::ios::binary) << content;
  ScriptedPeer peer({ReadBytes(int(content.size()))});
  auto client = ConnectedClient(peer.Port());
  // The return value is the number of bytes sent, and it must equal the file size.
  EXPECT_EQ(client->WriteFileContents(name), content.size());
  ASSERT_TRUE(peer.Succeeded()) << peer.Error();
  EXPECT_EQ(peer.Received(), content);
  std::remove(name.c_str());
}

}  // namespace
