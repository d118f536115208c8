// The HTTP exchange on the wire, against scripted loopback peers: the exact
// request bytes, body framings, interim and bodiless responses, keep-alive,
// and the failures that must leave the component usable.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "http/IdHTTP.h"
#include "stack/IdStackExceptions.h"
#include "tcp/IdIntercept.h"
#include "tcp/IdSocketHandle.h"
#include "tests/http/HTTPTestSupport.h"
#include "tests/support/ExpectError.h"
#include "tests/support/ScriptedPeer.h"

namespace {

// The read timeout each fixture client gets in SetUp; clients made inside a test set it again
// themselves. A test whose script goes wrong then fails after this many milliseconds instead of
// hanging.
constexpr int kReadTimeoutMs = 5000;

std::string ExpectedGet(const std::string& ATarget, int APort) {
  return "GET " + ATarget + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(APort) +
         "\r\nAccept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; LinkGrab "
         "Library)\r\n\r\n";
}

// Gives the peer's close or reset time to reach the client before the next request, so that
// request meets a connection already known to be dead.
void SleepMs(int AMs) {
  std::this_thread::sleep_for(std::chrono::milliseconds(AMs));
}

// One TIdHTTP per test, kept across that test's calls, so peer.Accepted() shows whether a later
// request reused the connection or opened a new one.
class HTTPExchangeTest : public ::testing::Test {
 protected:
  // A script that goes wrong must fail the test, not hang it.
  void SetUp() override { http.ReadTimeout = kReadTimeoutMs; }

  // Loopback URL for the peer's port; the path defaults to the root.
  std::string Url(const ScriptedPeer& APeer, const std::string& APath = "/") {
    return LoopbackUrl(APeer.Port(), APath);
  }

  TIdHTTP http;
};

// The fragment must never leave the client, and the whole head must go out in a single send,
// counted through the intercept's OnSend.
TEST_F(HTTPExchangeTest, GetHeadGoesOutExactlyAndInOneSend) {
  ScriptedPeer peer({ReadUntil(kEndOfHead), Send(Ok("hi"))});
  TIdConnectionIntercept counter;
  int sends = 0;
  counter.OnSend = [&](TObject*, TStream&) { ++sends; };
  http.SetIntercept(&counter);
  EXPECT_EQ(http.FetchText(Url(peer, "/dir/x.html?a=1#frag")), "hi");
  ASSERT_TRUE(peer.Succeeded()) << peer.Error();
  // The query stays in the target; "#frag" is gone.
  EXPECT_EQ(peer.Received(), ExpectedGet("/dir/x.html?a=1", peer.Port()));
  EXPECT_EQ(sends, 1);
  // Detached before counter, a local of this test, is destroyed while the fixture's http still
  // lives.
  http.SetIntercept(nullptr);
}

// The peer reads the head, then exactly 7 body bytes, before it answers. Content-Length comes from
// the upload stream and goes before Host.
TEST_F(HTTPExchangeTest, PostSendsItsBodyAfterTheHead) {
  ScriptedPeer peer({ReadUntil(kEndOfHead), ReadBytes(7), Send(Ok("done"))});
  TStringStream upload("abcdefg");
  TStringStream body;
  http.PerformRequest(hvPost, Url(peer, "/form"), &upload, &body);
  ASSERT_TRUE(peer.Succeeded()) << peer.Error();
  EXPECT_EQ(body.DataString(), "done");
  EXPECT_EQ(peer.Received(), "POST /form HTTP/1.1\r\nContent-Length: 7\r\nHost: 127.0.0.1:" +
                                 std::to_string(peer.Port()) +
                                 "\r\nAccept: text/html, */*\r\nUser-Agent: Mozilla/3.0 "
                                 "(compatible; LinkGrab Library)\r\n\r\nabcdefg");
}

TEST_F(HTTPExchangeTest, Http10AsksForKeepAlive) {
  ScriptedPeer peer({ReadUntil(kEndOfHead), Send(Ok("x"))});
  http.ProtocolVersion = pv1_0;
  EXPECT_EQ(http.FetchText(Url(peer, "/")), "x");
  ASSERT_TRUE(peer.Succeeded()) << peer.Error();
  // With HTTP/1.0 keep-alive is not the default, so the client asks for it right after the request
  // line. The 36 characters are "GET / HTTP/1.0\r\n" (16) plus "Connection: keep-ali" (20).
  EXPECT_EQ(peer.Received().substr(0, 36), "GET / HTTP/1.0\r\nConnection: keep-ali");
}

// Each body is followed by a second response on the same connection: the
// second request must get exactly its own body.
TEST_F(HTTPExchangeTest, ChunkedBodies) {
  // Chunks is the raw text after the response head; Body is what the decoded chunks should give.
  // In "size A" the size is hex, so 10 bytes.
  struct Case {
    const char* Name;
    std::string Chunks;
    std::string Body;
  } cases[] = {
      {"sizes 5 and 3", "5\r\nhello\r\n3\r\nabc\r\n0\r\n\r\n", "helloabc"},
      {"size A", "A\r\n0123456789\r\n0\r\n\r\n", "0123456789"},
      {"extension", "5;name=value\r\nhello\r\n3;x\r\nabc\r\n0\r\n\r\n", "helloabc"},
      {"trailers", "5\r\nhello\r\n0\r\nX-Check: 1\r\nX-Other: 2\r\n\r\n", "hello"},
      {"no chunks", "0\r\n\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ScriptedPeer peer({ReadUntil(kEndOfHead),
                       Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + c.Chunks),
                       ReadUntil(kEndOfHead), Send(Ok("next"))});
    // Only stText messages are kept. The expectation below is a single "Chunk Started" for both
    // fetches, even when two chunks arrive, as in "sizes 5 and 3".
    std::vector<std::string> statuses;
    http.OnStatus = [&](TObject*, TIdStatus AStatus, const std::string& AText) {
      if (AStatus == stText) statuses.push_back(AText);
    };
    EXPECT_EQ(http.FetchText(Url(peer, "/a")), c.Body);
    EXPECT_EQ(http.FetchText(Url(peer, "/b")), "next");
    EXPECT_TRUE(peer.Succeeded()) << peer.Error();
    // One connection for both fetches shows the chunk reader stopped exactly after the last chunk
    // and any trailers, leaving "next" as the following response.
    EXPECT_EQ(peer.Accepted(), 1);
    EXPECT_EQ(statuses, std::vector<std::string>{"Chunk Started"});
    // Cleared because the handler captures statuses, which is destroyed at the end of each
    // iteration.
    http.OnStatus = nullptr;
  }
}

// With neither Content-Length nor chunking, the body runs until the peer closes, and the client is
// left disconnected.
TEST_F(HTTPExchangeTest, BodyUntilClose) {
  ScriptedPeer peer({ReadUntil(kEndOfHead), Send("HTTP/1.1 200 OK\r\n\r\nuntil the end"), Close()});
  EXPECT_EQ(http.FetchText(Url(peer)), "until the end");
  EXPECT_FALSE(http.IsConnected());
}

TEST_F(HTTPExchangeTest, ContentLengthTakesOnlyWhatItAnnounces) {
  ScriptedPeer peer({ReadUntil(kEndOfHead),
                     Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n0123456789"), Accept(),
                     ReadUntil(kEndOfHead), Send(Ok("fresh"))});
  // Only the 5 announced bytes are the body; "56789" stays unread on the socket.
  EXPECT_EQ(http.FetchText(Url(peer)), "01234");
  // The five extra bytes are no response of ours: the next request goes
  // over a new connection instead of reading them.
  EXPECT_EQ(http.FetchText(Url(peer)), "fresh");
  EXPECT_TRUE(peer.Succeeded()) << peer.Error();
  // Two accepts prove the second fetch did not reuse the connection that still held the extra
  // bytes.
  EXPECT_EQ(peer.Accepted(), 2);
}

TEST_F(HTTPExchangeTest, InterimResponseIsSkipped) {
  ScriptedPeer peer(
      {ReadUntil(kEndOfHead),
       Send("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")});
  // The 100 Continue head is skipped, and the 200 that follows it in the same send is the
  // response.
  EXPECT_EQ(http.FetchText(Url(peer)), "ok");
  // Reply keeps the final status line, not the interim one.
  EXPECT_EQ(http.Reply().StatusLine, "HTTP/1.1 200 OK");
}

TEST_F(HTTPExchangeTest, NoContentReadsNoBody) {
  ScriptedPeer peer({ReadUntil(kEndOfHead),
                     Send("HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n"),
                     ReadUntil(kEndOfHead), Send(Ok("after"))});
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(http.FetchText(Url(peer)), "");
  // A 204 has no body whatever its Content-Length says. Under 1000 ms shows the client did not
  // wait, up to its 5000 ms timeout, for the 5 announced bytes.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_EQ(http.FetchText(Url(peer)), "after");
  EXPECT_EQ(peer.Accepted(), 1);
}

TEST_F(HTTPExchangeTest, NotModifiedFailsAtOnceAndKeepsTheConnection) {
  ScriptedPeer peer({ReadUntil(kEndOfHead), Send("HTTP/1.1 304 Not Modified\r\n\r\n"),
                     ReadUntil(kEndOfHead), Send(Ok("after"))});
  auto start = std::chrono::steady_clock::now();
  EIdHTTPProtocolException e = ExpectProtocolError([&] { http.FetchText(Url(peer)); });
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  // The 304 raises a protocol exception whose text is the status line, and the connection stays
  // open for the next request.
  EXPECT_EQ(e.ReplyCode(), 304);
  EXPECT_STREQ(e.what(), "HTTP/1.1 304 Not Modified");
  EXPECT_EQ(http.FetchText(Url(peer)), "after");
  EXPECT_EQ(peer.Accepted(), 1);
}

TEST_F(HTTPExchangeTest, HeadReadsNoBody) {
  ScriptedPeer peer({ReadUntil(kEndOfHead), Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n"),
                     ReadUntil(kEndOfHead), Send(Ok("after"))});
  TStringStream body;
  http.PerformRequest(hvHead, Url(peer, "/h"), nullptr, &body);
  EXPECT_EQ(body.DataString(), "");
  // HEAD reports the announced length in Reply but reads no body bytes, so the next fetch can
  // reuse the same connection.
  EXPECT_EQ(http.Reply().ContentLength(), 100);
  EXPECT_EQ(http.FetchText(Url(peer)), "after");
  EXPECT_EQ(peer.Accepted(), 1);
  // These 15 characters stop before the version digit.
  EXPECT_EQ(peer.Received().substr(0, 15), "HEAD /h HTTP/1.");
}

TEST_F(HTTPExchangeTest, WithoutABodyStreamTheBodyIsStillConsumed) {
  ScriptedPeer peer(
      {ReadUntil(kEndOfHead), Send(Ok("dropped")), ReadUntil(kEndOfHead), Send(Ok("kept"))});
  // With no stream to hold it, the body is still read off the socket; otherwise "dropped" would
  // stand in front of the next response.
  http.PerformRequest(hvGet, Url(peer), nullptr, nullptr);
  EXPECT_EQ(http.FetchText(Url(peer)), "kept");
  EXPECT_EQ(peer.Accepted(), 1);
}

TEST_F(HTTPExchangeTest, ConnectionCloseHeaderDropsTheConnection) {
  // The second argument to Ok adds an extra header line to the response.
  ScriptedPeer peer({ReadUntil(kEndOfHead), Send(Ok("one", "Connection: close\r\n")), Accept(),
                     ReadUntil(kEndOfHead), Send(Ok("two"))});
  EXPECT_EQ(http.FetchText(Url(peer)), "one");
  EXPECT_FALSE(http.IsConnected());
  EXPECT_EQ(http.FetchText(Url(peer)), "two");
  EXPECT_TRUE(peer.Succeeded()) << peer.Error();
  EXPECT_EQ(peer.Accepted(), 2);
}

// For a 1.1 client, keep-alive is the default, and a "close" token ends it. The token may come in
// Connection or Proxy-Connection, anywhere in a comma list, in any case, with spaces around it;
// "closed" does not count. For 1.0, the default is to close, and keep-alive must be asked for.
// When both tokens are listed, close wins.
TEST_F(HTTPExchangeTest, KeepAliveRuleFollowsTheClientVersion) {
  struct Case {
    TIdHTTPProtocolVersion Version;
    std::string Headers;
    bool Keep;
  } cases[] = {
      {pv1_1, "", true},
      {pv1_1, "Connection: close\r\n", false},
      {pv1_1, "Connection:  CLOSE \r\n", false},
      {pv1_1, "Proxy-Connection: close\r\n", false},
      {pv1_1, "Connection: keep-alive\r\n", true},
      // The headers are token lists.
      {pv1_1, "Connection: close, TE\r\n", false},
      {pv1_1, "Connection: TE,Close\r\n", false},
      {pv1_1, "Connection: closed\r\n", true},
      {pv1_0, "", false},
      {pv1_0, "Connection: keep-alive\r\n", true},
      {pv1_0, "Proxy-Connection: Keep-Alive\r\n", true},
      {pv1_0, "Connection: TE, keep-alive\r\n", true},
      {pv1_0, "Connection: keep-alive, close\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Headers);
    // Stall holds the peer open, so IsConnected reflects the client's own decision, not a close
    // from the peer.
    ScriptedPeer peer({ReadUntil(kEndOfHead), Send(Ok("x", c.Headers)), Stall(300)});
    // A fresh client each case, so no connection carries over from the previous case.
    TIdHTTP client;
    client.ProtocolVersion = c.Version;
    EXPECT_EQ(client.FetchText(Url(peer)), "x");
    EXPECT_EQ(client.Reply().LastKeepConnection(), c.Keep);
    EXPECT_EQ(client.IsConnected(), c.Keep);
  }
}

TEST_F(HTTPExchangeTest, StatusCodeAndServerVersion) {
  struct Case {
    const char* Line;
    int Code;
    TIdHTTPProtocolVersion Version;
  } cases[] = {
      {"HTTP/1.1 200 OK", 200, pv1_1},
      {"HTTP/1.0 404 Not Found", 404, pv1_0},
      {"http/1.0   302   Found", 302, pv1_0},
      {"HTTP/1.1", -1, pv1_1},
      {"", -1, pv1_1},
      {"HTTP/1.1 abc", -1, pv1_1},
  };
  // Drives the response parser directly, with no peer. KeepConnection is called for its effect on
  // ServerVersion.
  TIdHTTPResponse& response = http.Reply();
  response.ServerVersion = pv1_1;
  // ServerVersion is not reset between cases. Where a line names no version, the expected value
  // equals the one left by the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    response.StatusLine = c.Line;
    EXPECT_EQ(response.StatusCode(), c.Code);
    response.KeepConnection(false, pv1_1);
    EXPECT_EQ(response.ServerVersion, c.Version);
  }
}

// The peer closes after the first answer; after the pause, the client must see the dead idle
// connection and open a new one rather than fail.
TEST_F(HTTPExchangeTest, ServerClosingAnIdleConnectionIsNoticedBeforeReuse) {
  ScriptedPeer peer({ReadUntil(kEndOfHead), Send(Ok("one")), Close(), Accept(),
                     ReadUntil(kEndOfHead), Send(Ok("two"))});
  EXPECT_EQ(http.FetchText(Url(peer)), "one");
  SleepMs(100);
  EXPECT_EQ(http.FetchText(Url(peer)), "two");
  EXPECT_TRUE(peer.Succeeded()) << peer.Error();
  EXPECT_EQ(peer.Accepted(), 2);
}

// The close may still be on its way when the next request goes out: the
// request is then sent again over a new connection.
TEST_F(HTTPExchangeTest, ServerClosingAsTheNextRequestGoesOut) {
  // Without a pause, the close may arrive before or after the next request goes out. Twenty
  // rounds, each with a fresh client and peer, exercise both orders.
  for (int i = 0; i < 20; ++i) {
    ScriptedPeer peer({ReadUntil(kEndOfHead), Send(Ok("one")), Close(), Accept(),
                       ReadUntil(kEndOfHead), Send(Ok("two"))});
    TIdHTTP client;
    client.ReadTimeout = kReadTimeoutMs;
    ASSERT_EQ(client.FetchText(Url(peer)), "one");
    ASSERT_EQ(client.FetchText(Url(peer)), "two") << "round " << i;
  }
}

// Same as the close case, but the peer resets the connection instead of closing it.
TEST_F(HTTPExchangeTest, ServerResettingAnIdleConnectionIsNoticedBeforeReuse) {
  ScriptedPeer peer({ReadUntil(kEndOfHead), Send(Ok("one")), Reset(), Accept(),
                     ReadUntil(kEndOfHead), Send(Ok("two"))});
  EXPECT_EQ(http.FetchText(Url(peer)), "one");
  SleepMs(100);
  EXPECT_EQ(http.FetchText(Url(peer)), "two");
  EXPECT_EQ(peer.Accepted(), 2);
}

// A 500 with no length has a body that runs until close, and the peer stalls for 4000 ms. The
// failure is expected between 1900 and 3500 ms, well under the 5000 ms ReadTimeout, and
// ReadTimeout must still hold its configured value afterwards.
TEST_F(HTTPExchangeTest, ErrorBodyThatNeverEndsFailsAfterTwoSeconds) {
  ScriptedPeer peer({ReadUntil(kEndOfHead), Send("HTTP/1.1 500 Oops\r\n\r\npartial"), Stall(4000),
                     Accept(), ReadUntil(kEndOfHead), Send(Ok("after"))});
  auto start = std::chrono::steady_clock::now();
  ExpectError<EIdReadTimeout>([&] { http.FetchText(Url(peer)); }, "Read Timeout");
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(1900));
  EXPECT_LT(took, std::chrono::milliseconds(3500));
  EXPECT_EQ(http.ReadTimeout, kReadTimeoutMs);
  EXPECT_EQ(http.PassNumber(), 0);
  // The unread rest of that body must not become the next response.
  EXPECT_FALSE(http.IsConnected());
  EXPECT_EQ(http.FetchText(Url(peer)), "after");
}

// The error body, framed by its Content-Length of 9, is read into the exception as ReplyBody.
TEST_F(HTTPExchangeTest, ErrorBodyIsReadIntoTheException) {
  ScriptedPeer peer(
      {ReadUntil(kEndOfHead), Send("HTTP/1.1 503 Busy\r\nContent-Length: 9\r\n\r\ntry later")});
  EIdHTTPProtocolException e = ExpectProtocolError([&] { http.FetchText(Url(peer)); });
  EXPECT_EQ(e.ReplyCode(), 503);
  EXPECT_STREQ(e.what(), "HTTP/1.1 503 Busy");
  EXPECT_EQ(e.ReplyBody(), "try later");
}

// A status line that cannot be parsed fails with code -1, and the message quotes the line.
TEST_F(HTTPExchangeTest, UnparsableStatusFailsWithCodeMinusOne) {
  ScriptedPeer peer({ReadUntil(kEndOfHead), Send("garbage\r\n\r\n"), Close()});
  EIdHTTPProtocolException e = ExpectProtocolError([&] { http.FetchText(Url(peer)); });
  EXPECT_EQ(e.ReplyCode(), -1);
  EXPECT_STREQ(e.what(), "Invalid status line: garbage");
}

// A 20000-character header line exceeds the line limit. The connection is then dropped, so the
// unread rest of that response cannot be read as the next one.
TEST_F(HTTPExchangeTest, HeaderLineOverTheLimitFailsAndLeavesNoStaleBytes) {
  ScriptedPeer peer({ReadUntil(kEndOfHead),
                     Send("HTTP/1.1 200 OK\r\nX-Long: " + std::string(20000, 'a') +
                          "\r\nContent-Length: 2\r\n\r\nok"),
                     Accept(), ReadUntil(kEndOfHead), Send(Ok("after"))});
  ExpectError<EIdReadLnMaxLineLengthExceeded>([&] { http.FetchText(Url(peer)); },
                                              "Max line length exceeded.");
  EXPECT_EQ(http.PassNumber(), 0);
  EXPECT_FALSE(http.IsConnected());
  EXPECT_EQ(http.FetchText(Url(peer)), "after");
  EXPECT_EQ(peer.Accepted(), 2);
}

TEST_F(HTTPExchangeTest, ResetInTheMiddleOfABody) {
  ScriptedPeer peer(
      {ReadUntil(kEndOfHead),
       Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 'b')),
       Stall(100), Reset(), Accept(), ReadUntil(kEndOfHead), Send(Ok("after"))});
  // The second lambda inspects the caught exception; the code expected for this reset is 10054.
  ExpectError<EIdSocketError>(
      [&] { http.FetchText(Url(peer)); },
      [&](const EIdSocketError& e) { EXPECT_EQ(e.SocketErrorCode(), 10054); });
  EXPECT_EQ(http.PassNumber(), 0);
  EXPECT_EQ(http.FetchText(Url(peer)), "after");
}

TEST_F(HTTPExchangeTest, CloseAfterTheFirstHeaderLineIsUndefined) {
  ScriptedPeer peer(
      {ReadUntil(kEndOfHead), Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n"), Close()});
  // The peer closes after a header line but before the blank line that ends the head. This fails
  // as "Undefined situation", unlike a close right after the status line.
  ExpectError<EIdException>([&] { http.FetchText(Url(peer)); }, "Undefined situation");
  EXPECT_EQ(http.PassNumber(), 0);
}

TEST_F(HTTPExchangeTest, CloseRightAfterTheStatusLineFails) {
  ScriptedPeer peer({ReadUntil(kEndOfHead), Send("HTTP/1.1 200 OK\r\n"), Close()});
  // A close right after the status line surfaces as a graceful-close exception instead.
  EXPECT_THROW(http.FetchText(Url(peer)), EIdConnClosedGracefully);
  EXPECT_EQ(http.PassNumber(), 0);
}

TEST_F(HTTPExchangeTest, RequestMethodChecks) {
  http.ProtocolVersion = pv1_0;
  // PUT is refused when the client speaks HTTP/1.0.
  ExpectError<EIdException>(
      [&] { http.PerformRequest(hvPut, "http://127.0.0.1:1/x", nullptr, nullptr); },
      "This request method is supported in HTTP 1.1");
  EXPECT_EQ(http.PassNumber(), 0);

  http.CurrentURI().Port.clear();
  // An unknown scheme and a port that is not a number fail with different exception types.
  EXPECT_THROW(http.FetchText("ftp://127.0.0.1/x"), EIdUnknownProtocol);
  EXPECT_THROW(http.FetchText("http://127.0.0.1:notaport/x"), EConvertError);
}

TEST_F(HTTPExchangeTest, HostWithoutPathRequestsTheRoot) {
  ScriptedPeer peer({ReadUntil(kEndOfHead), Send(Ok("root"))});
  // A URL with no path must request "/".
  EXPECT_EQ(http.FetchText("http://127.0.0.1:" + std::to_string(peer.Port())), "root");
  EXPECT_EQ(peer.Received(), ExpectedGet("/", peer.Port()));
}

TEST_F(HTTPExchangeTest, ReservedMethodSendsNothing) {
  // A 300 ms script timeout lets WaitDone return even though no request head arrives.
  ScriptedPeer peer({ReadUntil(kEndOfHead)}, 300);
  ExpectError<EIdException>([&] { http.PerformRequest(hvReserved, Url(peer), nullptr, nullptr); },
                            "Request method not supported");
  EXPECT_EQ(http.PassNumber(), 0);
  peer.WaitDone();
  // Nothing at all reached the peer for the reserved method.
  EXPECT_EQ(peer.Received(), "");
}

// The Digest scheme gets no retry here, even with a username set: the 401 and its body surface at
// once, and the connection is kept.
TEST_F(HTTPExchangeTest, ChallengeWithoutAKnownSchemeFailsAtOnce) {
  ScriptedPeer peer({ReadUntil(kEndOfHead),
                     Send("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\"\r\n"
                          "Content-Length: 6\r\n\r\ndenied"),
                     ReadUntil(kEndOfHead), Send(Ok("next"))});
  http.HTTPOptions.Include(hoInProcessAuth);
  http.Request().Username = "user";
  EIdHTTPProtocolException e = ExpectProtocolError([&] { http.FetchText(Url(peer)); });
  EXPECT_EQ(e.ReplyCode(), 401);
  EXPECT_EQ(e.ReplyBody(), "denied");
  EXPECT_EQ(http.FetchText(Url(peer)), "next");
  EXPECT_EQ(peer.Accepted(), 1);
}

TEST_F(HTTPExchangeTest, OptionsStarTarget) {
  ScriptedPeer peer({ReadUntil(kEndOfHead), Send(Ok(""))});
  http.PerformRequest(hvOptions, Url(peer, "/*"), nullptr, nullptr);
  EXPECT_EQ(peer.Received().substr(0, 20), "OPTIONS * HTTP/1.1\r\n");
}

// A Cookie line of the caller's own and the store's cookies make one line,
// the caller's value first.
TEST_F(HTTPExchangeTest, OwnCookieLineJoinsTheStoredCookies) {
  ScriptedPeer peer({ReadUntil(kEndOfHead), Send(Ok("one")), ReadUntil(kEndOfHead),
                     Send(Ok("two", "Set-Cookie: s=1; path=/\r\n")), ReadUntil(kEndOfHead),
                     Send(Ok("three"))});
  http.Request().CustomHeaders().Add("Cookie: a=b");
  EXPECT_EQ(http.FetchText(Url(peer, "/1")), "one");
  EXPECT_EQ(http.FetchText(Url(peer, "/2")), "two");
  EXPECT_EQ(http.FetchText(Url(peer, "/3")), "three");
  ASSERT_TRUE(peer.Succeeded()) << peer.Error();
  std::string received = peer.Received();
  size_t third = received.find("GET /3 ");
  ASSERT_NE(third, std::string::npos);
  // The requests before the third carry the caller's own Cookie line as given.
  EXPECT_NE(received.substr(0, third).find("\r\nCookie: a=b\r\n"), std::string::npos);
  std::string last = received.substr(third);
  // Once the store holds s=1, the caller's a=b comes first in a single joined line.
  EXPECT_NE(last.find("\r\nCookie: a=b; s=1\r\n"), std::string::npos) << last;
  // A first and last match at the same place means only one Cookie header was sent.
  EXPECT_EQ(last.find("Cookie:"), last.rfind("Cookie:")) << last;
}

TEST_F(HTTPExchangeTest, ThroughAProxyTheRequestLineCarriesTheAbsoluteUrl) {
  ScriptedPeer proxy({ReadUntil(kEndOfHead), Send(Ok("via proxy"))});
  http.ProxyParams().SetProxyServer("127.0.0.1");
  http.ProxyParams().SetProxyPort(proxy.Port());
  EXPECT_EQ(http.FetchText("http://example.invalid/dir/x.html"), "via proxy");
  ASSERT_TRUE(proxy.Succeeded()) << proxy.Error();
  // Through a proxy, the request line carries the absolute URL with the default port 80 written
  // out, while Host keeps the bare name.
  EXPECT_EQ(proxy.Received(),
            "GET http://example.invalid:80/dir/x.html HTTP/1.1\r\nHost: example.invalid\r\n"
            "Accept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; LinkGrab "
            "Library)\r\n\r\n");
}

TEST_F(HTTPExchangeTest, ProxyCredentialsUpFront) {
  ScriptedPeer proxy({ReadUntil(kEndOfHead), Send(Ok("ok"))});
  TIdProxyConnectionInfo& params = http.ProxyParams();
  params.SetProxyServer("127.0.0.1");
  params.SetProxyPort(proxy.Port());
  params.ProxyUsername = "pu";
  params.ProxyPassword = "pp";
  params.BasicAuthentication = true;
  // With basic authentication on, the proxy credentials go out on the first request, without
  // waiting for a 407 challenge.
  EXPECT_EQ(http.FetchText("http://example.invalid/"), "ok");
  // Base64 of "pu:pp"
  EXPECT_NE(proxy.Received().find("\r\nProxy-Authorization: Basic cHU6cHA=\r\n"),
            std::string::npos);
}

}  // namespace
