// Reads of a connection against scripted peers: lines across receive
// boundaries, closes, resets, time-outs, limits, exact counts and streams.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/ExpectError.h"
#include "tests/tcp/TcpTestSupport.h"

namespace {

// One parameterized case: the peer's script, the terminator given to ReadLine, and the lines
// expected in order.
struct LineCase {
  const char* Name;
  std::vector<ScriptStep> Script;
  std::string Terminator;
  std::vector<std::string> Lines;
};

// With "\n" as terminator, a CR before the LF is dropped ("abc\r\n" gives "abc"). With any other
// terminator the CR stays in the line ("one\r", "next\r\n"). The split cases check that a
// terminator is found across receive boundaries, even after a 5000-byte prefix.
std::vector<LineCase> LineCases() {
  return {
      {"TwoLinesInOneReceive", {Send("abc\r\ndef\n")}, "\n", {"abc", "def"}},
      {"LoneLfAndCrLf", {Send("\n\r\n")}, "\n", {"", ""}},
      {"LineAcrossReceives", {SendPieces("abcdefgh\n", 2, 30)}, "\n", {"abcdefgh"}},
      {"CrLfSplitBetweenReceives", {Send("abc\r"), Stall(50), Send("\nx\n")}, "\n", {"abc", "x"}},
      {"OtherTerminatorKeepsCr", {Send("one\rENDtwoEND")}, "END", {"one\r", "two"}},
      {"TerminatorSplitBetweenReceives",
       {Send("helloE"), Stall(50), Send("N"), Stall(50), Send("Dnext\r\nEND")},
       "END",
       {"hello", "next\r\n"}},
      {"TerminatorSplitAfterLongPrefix",
       {Send(std::string(5000, 'x') + "\r"), Stall(50), Send("\n")},
       "\r\n",
       {std::string(5000, 'x')}},
  };
}

class ReadLineCases : public ::testing::TestWithParam<LineCase> {};

TEST_P(ReadLineCases, ReturnsTheLinesInOrder) {
  std::vector<ScriptStep> script = GetParam().Script;
  // The trailing stall keeps the connection open, so each read ends by finding a terminator rather
  // than by a close.
  script.push_back(Stall(2000));
  ScriptedPeer peer(script);
  auto client = ConnectedClient(peer.Port());
  for (const std::string& expected : GetParam().Lines) {
    EXPECT_EQ(client->ReadLine(GetParam().Terminator, 2000), expected);
    EXPECT_FALSE(client->LineTimedOut());
  }
  // Nothing stays buffered, so each terminator was consumed together with its line.
  EXPECT_EQ(client->ReceiveBuffer().Size(), 0);
}

// Each case's Name becomes the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(Wire, ReadLineCases, ::testing::ValuesIn(LineCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ReadLine, PeerClosingMidLineRaisesAndKeepsTheBytes) {
  ScriptedPeer peer({Send("1234567"), Close()});
  auto client = ConnectedClient(peer.Port());
  ExpectError<EIdConnClosedGracefully>([&] { client->ReadLine(); },
                                       "Connection Closed Gracefully.");
  // The 7 bytes received before the close stay buffered instead of being lost with the exception,
  // and TakeBufferedInput hands them out.
  EXPECT_EQ(client->ReceiveBuffer().Size(), 7);
  EXPECT_EQ(client->TakeBufferedInput(), "1234567");
  EXPECT_FALSE(client->IsConnected());
}

// With an explicit time-out, expiry returns empty text and sets LineTimedOut instead of throwing;
// with the default, the next test shows it throws.
TEST(ReadLine, ExplicitTimeoutReturnsEmptyText) {
  ScriptedPeer peer({Stall(3000)});
  auto client = ConnectedClient(peer.Port());
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client->ReadLine("\n", 200), "");
  int64_t waited = MsSince(start);
  EXPECT_TRUE(client->LineTimedOut());
  EXPECT_GE(waited, 190);
  EXPECT_LT(waited, 1500);
}

TEST(ReadLine, DefaultTimeoutRaisesReadTimeout) {
  ScriptedPeer peer({Send("partial"), Stall(3000)});
  auto client = ConnectedClient(peer.Port());
  client->ReadTimeout = 300;
  auto start = std::chrono::steady_clock::now();
  ExpectError<EIdReadTimeout>([&] { client->ReadLine(); }, "Read Timeout");
  EXPECT_GE(MsSince(start), 290);
  // The partial bytes received before the time-out stay buffered.
  EXPECT_EQ(client->ReceiveBuffer().Size(), 7);
}

TEST(ReadLine, ResetDuringTheReadRaisesSocketError) {
  ScriptedPeer peer({Send("no end of line"), Stall(100), Reset()});
  auto client = ConnectedClient(peer.Port());
  ExpectError<EIdSocketError>([&] { client->ReadLine(); },
                              [&](const EIdSocketError& e) {
                                // The number is the Winsock-style 10054 for a reset connection.
                                EXPECT_EQ(e.SocketErrorCode(), 10054);
                                EXPECT_STREQ(e.what(),
                                             "Socket Error # 10054\r\nConnection reset by peer.");
                              });
}

// 16384 a's followed by LF fit the limit. Followed by CR LF, they do not: the CR counts toward the
// line before the terminator is seen, giving 16385.
TEST(ReadLine, LineLimitCountsACrBeforeTheLf) {
  const std::string line(16384, 'a');
  ScriptedPeer peer({Send(line + "\n" + line + "\r\n"), Stall(2000)});
  auto client = ConnectedClient(peer.Port());
  EXPECT_EQ(client->ReadLine(), line);
  ExpectError<EIdReadLnMaxLineLengthExceeded>([&] { client->ReadLine(); },
                                              "Max line length exceeded.");
}

// 20000 bytes without a terminator pass the limit, so ReadLine throws as soon as it sees that,
// well before the 2000 ms read time-out.
TEST(ReadLine, EndlessLineRaisesWithoutWaitingForTheEnd) {
  ScriptedPeer peer({Send(std::string(20000, 'x')), Stall(3000)});
  auto client = ConnectedClient(peer.Port());
  client->ReadTimeout = 2000;
  EXPECT_THROW(client->ReadLine(), EIdReadLnMaxLineLengthExceeded);
}

TEST(ReadLine, SplitModeReturnsThePieceAndKeepsTheRest) {
  ScriptedPeer peer({Send(std::string(20000, 'x')), Stall(3000)});
  auto client = ConnectedClient(peer.Port());
  client->MaxLineAction = maSplit;
  // With maSplit, the first 16384 bytes come back as a line and LineWasSplit is set, where the
  // default mode would throw.
  EXPECT_EQ(client->ReadLine("\n", 2000), std::string(16384, 'x'));
  EXPECT_TRUE(client->LineWasSplit());
  // Wait for every byte, then see the rest still buffered.
  EXPECT_EQ(client->ReadLine("\n", 300, 0), "");
  EXPECT_TRUE(client->LineTimedOut());
  EXPECT_FALSE(client->LineWasSplit());
  // 20000 - 16384 = 3616 bytes remain. A limit of 0 cut nothing here, since the read timed out
  // without LineWasSplit being set.
  EXPECT_EQ(client->ReceiveBuffer().Size(), 20000 - 16384);
}

// A line of exactly the limit whose terminator arrives in pieces is not
// taken for an over-long one.
TEST(ReadLine, SplitTerminatorAfterALineOfTheLimit) {
  ScriptedPeer peer({Send("abcdeEN"), Stall(100), Send("Dabcdefgh"), Stall(2000)});
  auto client = ConnectedClient(peer.Port());
  // With a limit of 5, "abcde" is exactly the limit, and the read must wait for "D" instead of
  // throwing while "EN" is pending. The following "abcdefgh" has 8 bytes and no terminator, so the
  // second read throws.
  EXPECT_EQ(client->ReadLine("END", 2000, 5), "abcde");
  EXPECT_THROW(client->ReadLine("END", 2000, 5), EIdReadLnMaxLineLengthExceeded);
}

TEST(ReadLine, NonEmptyLineSkipsBlankLines) {
  ScriptedPeer peer({Send("\r\n  \r\n\t220 ready \r\n"), Stall(2000)});
  auto client = ConnectedClient(peer.Port());
  // Blank and whitespace-only lines are skipped, and the returned line is trimmed at both ends:
  // "\t220 ready " becomes "220 ready".
  EXPECT_EQ(client->ReadNonEmptyLine(5), "220 ready");
}

TEST(ReadLine, AsciiFilterClearsTheTopBit) {
  ScriptedPeer peer({Send("\xC1\xE2\n"), Stall(2000)});
  auto client = ConnectedClient(peer.Port());
  client->ASCIIFilter = true;
  // Clearing the top bit maps 0xC1 to 0x41 ('A') and 0xE2 to 0x62 ('b').
  EXPECT_EQ(client->ReadLine(), "Ab");
}

TEST(ReadExact, ReadsExactCountsAcrossReceives) {
  ScriptedPeer peer(
      {SendPieces(std::string("\x00\x00\x01\x02", 4) + "abcdefghij", 3, 20), Stall(2000)});
  auto client = ConnectedClient(peer.Port());
  // The bytes 00 00 01 02 read big-endian give 1 * 256 + 2 = 258.
  EXPECT_EQ(client->ReadInt32(true), 258);
  char bytes[6] = {};
  client->ReadExact(bytes, 6);
  EXPECT_EQ(std::string(bytes, 6), "abcdef");
  // After 4 + 6 bytes, "ghij" remains with no newline, so the 300 ms line read times out empty and
  // the 4 bytes stay buffered.
  EXPECT_EQ(client->ReadLine("\n", 300), "");
  EXPECT_EQ(client->ReceiveBuffer().Size(), 4);
}

TEST(ReadExact, ZeroCountTouchesNothing) {
  TIdTCPClient client;
  char byte = 'z';
  // A zero count returns without needing a connection and writes nothing to the target.
  EXPECT_NO_THROW(client.ReadExact(&byte, 0));
  EXPECT_EQ(byte, 'z');
}

TEST(ReadExact, PeerClosingEarlyRaises) {
  ScriptedPeer peer({Send("abc"), Close()});
  auto client = ConnectedClient(peer.Port());
  char bytes[10];
  EXPECT_THROW(client->ReadExact(bytes, 10), EIdConnClosedGracefully);
  // The 3 bytes that did arrive stay in the receive buffer rather than in the caller's array.
  EXPECT_EQ(client->ReceiveBuffer().Size(), 3);
}

TEST(ReadIntoStream, UntilClosedHoldsExactlyTheBytesReceived) {
  std::string body;
  for (int i = 0; i < 5000; ++i)
    body += "line " + std::to_string(i) + "\n";
  ScriptedPeer peer({SendPieces(body, 7000, 5), Close()});
  auto client = ConnectedClient(peer.Port());
  EXPECT_EQ(client->ReadLine(), "line 0");
  TStringStream stream;
  // A count of -1 with true reads until the peer closes and treats that close as the normal end.
  EXPECT_NO_THROW(client->ReadIntoStream(stream, -1, true));
  EXPECT_EQ(stream.DataString(), body.substr(7));
}

TEST(ReadIntoStream, ShortCountedBodyIsCutAndRaises) {
  ScriptedPeer peer({Send(std::string(600, 'b')), Close()});
  auto client = ConnectedClient(peer.Port());
  TStringStream stream;
  int workBegins = 0;
  int lastWork = 0;
  client->OnWorkBegin = [&](TObject*, TWorkMode, int AMax) { workBegins += AMax; };
  client->OnWork = [&](TObject*, TWorkMode, int ACount) { lastWork = ACount; };
  EXPECT_THROW(client->ReadIntoStream(stream, 1000, false), EIdConnClosedGracefully);
  EXPECT_EQ(stream.Size(), 600);
  EXPECT_EQ(stream.DataString(), std::string(600, 'b'));
  // OnWorkBegin receives the announced 1000 even though only 600 bytes arrive, and OnWork never
  // reports more than was received.
  EXPECT_EQ(workBegins, 1000);
  EXPECT_LE(lastWork, 600);
}

// The count is the peer's word: announcing 2 GB and sending 10 bytes must
// not make the client allocate 2 GB.
TEST(ReadIntoStream, HugeAnnouncedCountIsNotReservedUpFront) {
  ScriptedPeer peer({Send("0123456789"), Close()});
  auto client = ConnectedClient(peer.Port());
  TMemoryStream stream;
  EXPECT_THROW(client->ReadIntoStream(stream, 2000000000, false), EIdConnClosedGracefully);
  EXPECT_EQ(stream.Size(), 10);
  // The stream grows with the data received, so its capacity stays at most 64 MiB despite the
  // announced 2,000,000,000.
  EXPECT_LE(stream.Capacity(), 64 * 1024 * 1024);
}

TEST(ReadIntoStream, LengthPrefixedBody) {
  ScriptedPeer peer({Send(std::string("\x00\x00\x00\x05", 4) + "12345rest"), Stall(2000)});
  auto client = ConnectedClient(peer.Port());
  TStringStream stream;
  // With no count given, a 4-byte big-endian length is read first: 00 00 00 05 gives 5, so "12345"
  // goes to the stream and "rest" stays buffered.
  client->ReadIntoStream(stream);
  EXPECT_EQ(stream.DataString(), "12345");
  EXPECT_EQ(client->ReadLine("\n", 300), "");
  EXPECT_EQ(client->ReceiveBuffer().Size(), 4);
}

TEST(ReadUntilClosed, ReturnsEverythingAndReportsTheCloseOnce) {
  ScriptedPeer peer({SendPieces("first part, second part", 5, 10), Close()});
  auto client = ConnectedClient(peer.Port());
  StatusLog log;
  client->OnStatus = log.Handler();
  int disconnected = 0;
  client->OnDisconnected = [&](TObject*) { ++disconnected; };
  EXPECT_EQ(client->ReadUntilClosed(), "first part, second part");
  EXPECT_FALSE(client->IsConnected());
  EXPECT_EQ(disconnected, 1);
  // The log is attached after connecting, and the close came from the peer, so the only status is
  // a single "Disconnected." with no "Disconnecting.".
  EXPECT_EQ(log.Texts, std::vector<std::string>{"Disconnected."});
  EXPECT_TRUE(client->PeerHasClosed());
}

// A close by the peer reports the status before the event; a close of our
// own fires the event before the status.
TEST(CloseReports, StatusAndEventInTheOrderOfWhoClosed) {
  for (const bool peerCloses : {true, false}) {
    SCOPED_TRACE(peerCloses ? "peer closes" : "we close");
    ScriptedPeer peer({Send("x"), peerCloses ? Close() : Stall(2000)});
    auto client = ConnectedClient(peer.Port());
    std::vector<std::string> order;
    client->OnStatus = [&](TObject*, TIdStatus AStatus, const std::string&) {
      if (AStatus == stDisconnected) order.push_back("status");
    };
    client->OnDisconnected = [&](TObject*) { order.push_back("event"); };
    if (peerCloses) {
      client->ReadUntilClosed();
    } else {
      client->CloseConnection();
    }
    const std::vector<std::string> expected = peerCloses
                                                  ? std::vector<std::string>{"status", "event"}
                                                  : std::vector<std::string>{"event", "status"};
    EXPECT_EQ(order, expected);
  }
}

}  // namespace
