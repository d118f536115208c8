// Numeric replies read from a scripted peer.
#include <gtest/gtest.h>

#include "tcp/IdReplyOps.h"
#include "tests/support/ExpectError.h"
#include "tests/tcp/TcpTestSupport.h"

namespace {

// Copies text lines into a vector for a single comparison.
std::vector<std::string> Lines(const TStrings& AText) {
  std::vector<std::string> lines;
  for (int i = 0; i < AText.Count(); ++i)
    lines.push_back(AText[i]);
  return lines;
}

TEST(ReplyOps, MultiLineReplyIsReadAsOne) {
  ScriptedPeer peer({Send("250-first\r\n250-second\r\n250 last\r\n220 ready\r\n"), Stall(2000)});
  auto client = ConnectedClient(peer.Port());
  // The three 250 lines are read as one reply and its code returned because it is allowed; "220
  // ready" stays unread for the next call, whose empty list accepts any code.
  EXPECT_EQ(client->ReadReply({250}), 250);
  EXPECT_EQ(client->LastReply().NumericCode(), 250);
  EXPECT_EQ(Lines(client->LastReply().Text()),
            (std::vector<std::string>{"first", "second", "last"}));
  EXPECT_EQ(client->ReadReply({}), 220);
  EXPECT_EQ(Lines(client->LastReply().Text()), std::vector<std::string>{"ready"});
}

TEST(ReplyOps, ShortLineEndsAMultiLineReply) {
  // The line "xy" ends the 230 reply after two text lines, so "230 b" is not part of it.
  ScriptedPeer peer({Send("230-a\r\nxy\r\n230 b\r\n"), Stall(2000)});
  auto client = ConnectedClient(peer.Port());
  EXPECT_EQ(client->ReadReply({}), 230);
  EXPECT_EQ(client->LastReply().Text().Count(), 2);
}

TEST(ReplyOps, CodeOutsideTheAllowedOnesRaises) {
  ScriptedPeer peer({Send("550-no such\r\n550 file\r\n"), Stall(2000)});
  auto client = ConnectedClient(peer.Port());
  // The error keeps the reply code and joins the text lines, each ended by CRLF, into its message.
  ExpectError<EIdProtocolReplyError>([&] { client->ReadReply({250}); },
                                     [&](const EIdProtocolReplyError& e) {
                                       EXPECT_EQ(e.ReplyCode(), 550);
                                       EXPECT_STREQ(e.what(), "no such\r\nfile\r\n");
                                     });
  // With an empty list CheckReplyCode accepts any code and returns it; with a list it raises for a
  // code not in it.
  EXPECT_EQ(client->CheckReplyCode(550, {}), 550);
  EXPECT_THROW(client->CheckReplyCode(550, {250, 251}), EIdProtocolReplyError);
}

class EMyReplyError : public EIdException {
 public:
  using EIdException::EIdException;
};

TEST(ReplyOps, ReplyErrorAsAnotherClass) {
  ScriptedPeer peer({Send("421 closing\r\n"), Stall(2000)});
  auto client = ConnectedClient(peer.Port());
  client->ReadReply({});
  try {
    // Raises the given class with the last reply's text as message, here "closing" and CRLF.
    client->RaiseReplyErrorAs<EMyReplyError>();
  } catch (const EMyReplyError& e) {
    EXPECT_STREQ(e.what(), "closing\r\n");
  }
}

TEST(ReplyOps, SendCommandWritesTheLineAndReadsTheReply) {
  ScriptedPeer peer({ReadUntil("\r\n"), Send("200 ok\r\n"), Stall(2000)});
  auto client = ConnectedClient(peer.Port());
  // SendCommand appends CRLF to the command, then reads the reply and checks it against the
  // allowed codes.
  EXPECT_EQ(client->SendCommand("NOOP", {200}), 200);
  EXPECT_EQ(peer.Received(), "NOOP\r\n");
}

}  // namespace
