// Interim responses against scripted peers: every 1xx before the final
// answer is skipped, and a connection whose state is unknown is closed,
// never reused.

#include <gtest/gtest.h>

#include "http/IdHTTP.h"
#include "tests/http/HTTPTestSupport.h"
#include "tests/support/ScriptedPeer.h"

namespace {

using HTTPInterimTest = ScriptedClientTest;

// The final answer follows the interim ones; the next request reuses the
// connection and gets its own body.
TEST_F(HTTPInterimTest, InterimResponsesAreSkipped) {
  struct Case {
    const char* Name;
    std::string Interim;
  } cases[] = {
      {"100", "HTTP/1.1 100 Continue\r\n\r\n"},
      {"103 with headers", "HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n"},
      {"several",
       "HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 103 Early Hints\r\n\r\n"
       "HTTP/1.1 100 Continue\r\n\r\n"},
      {"unknown 1xx", "HTTP/1.1 199 Whatever\r\nX-A: 1\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ScriptedPeer peer({ReadUntil(kEndOfHead), Send(c.Interim + Ok("final")), ReadUntil(kEndOfHead),
                       Send(Ok("next"))});
    EXPECT_EQ(http.FetchText(LoopbackUrl(peer.Port(), "/a")), "final");
    EXPECT_EQ(http.Reply().StatusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(http.FetchText(LoopbackUrl(peer.Port(), "/b")), "next");
    EXPECT_TRUE(peer.Succeeded()) << peer.Error();
    EXPECT_EQ(peer.Accepted(), 1);
    http.CloseConnection();
  }
}

// A status that is no final answer fails, and whatever follows it on the
// connection is never read as the answer to the next request.
TEST_F(HTTPInterimTest, UnknownStateClosesTheConnection) {
  struct Case {
    const char* Name;
    std::string Head;
    int Code;
  } cases[] = {
      {"switching protocols", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n", 101},
      {"no status code", "HTTP/1.1 OK\r\n\r\n", -1},
      {"code out of range", "HTTP/1.1 999 Odd\r\nContent-Length: 0\r\n\r\n", 999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ScriptedPeer peer({ReadUntil(kEndOfHead), Send(c.Head + Ok("stale")), Stall(300), Close(),
                       Accept(), ReadUntil(kEndOfHead), Send(Ok("next"))});
    EIdHTTPProtocolException e =
        ExpectProtocolError([&] { http.FetchText(LoopbackUrl(peer.Port(), "/a")); });
    EXPECT_EQ(e.ReplyCode(), c.Code);
    EXPECT_FALSE(http.IsConnected());
    EXPECT_EQ(http.FetchText(LoopbackUrl(peer.Port(), "/b")), "next");
    EXPECT_TRUE(peer.Succeeded()) << peer.Error();
    EXPECT_EQ(peer.Accepted(), 2);
  }
}

}  // namespace
