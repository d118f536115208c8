// Body framing against scripted peers: every framing that cannot be
// trusted fails with a clear exception instead of handing out a short or
// wrong body, and the lengths are 64-bit from the header to the wire.

#include <gtest/gtest.h>

#include "http/IdHTTP.h"
#include "http/IdHTTPBody.h"
#include "tcp/IdSocketHandle.h"
#include "tests/http/HTTPTestSupport.h"
#include "tests/support/ScriptedPeer.h"

namespace {

const std::string kChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
const std::string kEndedEarly = "Connection closed before the end of the body";

using HTTPFramingTest = ScriptedClientTest;

// Each response is followed by a close; the next request must get a fresh
// connection and its own answer.
TEST_F(HTTPFramingTest, FramingsThatMustFail) {
  struct Case {
    const char* Name;
    std::string Response;
    std::string Message;
  } cases[] = {
      {"close before Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc",
       kEndedEarly},
      {"Content-Length past 2 GiB", "HTTP/1.1 200 OK\r\nContent-Length: 3000000000\r\n\r\nabc",
       kEndedEarly},
      {"Content-Length past 4 GiB", "HTTP/1.1 200 OK\r\nContent-Length: 4294967301\r\n\r\nabc",
       kEndedEarly},
      {"Content-Length not a number", "HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nhello",
       "Invalid Content-Length: 5x"},
      {"negative Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nhello",
       "Invalid Content-Length: -1"},
      {"two Content-Lengths",
       "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!",
       "Invalid Content-Length: 6"},
      {"chunk size zz", kChunked + "zz\r\nhello\r\n0\r\n\r\n", "Invalid chunk size line: zz"},
      {"chunk size out of range", kChunked + "ffffffffffffffff\r\nhello\r\n0\r\n\r\n",
       "Invalid chunk size line: ffffffffffffffff"},
      {"chunk size and a tab", kChunked + "5\t\r\nhello\r\n0\r\n\r\n",
       "Invalid chunk size line: 5\t"},
      {"empty chunk size", kChunked + "\r\nhello\r\n0\r\n\r\n", "Invalid chunk size line: "},
      {"negative chunk size", kChunked + "-5\r\nhello\r\n0\r\n\r\n", "Invalid chunk size line: -5"},
      {"close inside a chunk", kChunked + "5\r\nhel", kEndedEarly},
      {"close before the last chunk", kChunked + "5\r\nhello\r\n", kEndedEarly},
      {"close in the trailers", kChunked + "0\r\nX-Trailer: 1\r\n", kEndedEarly},
      {"chunk longer than its size", kChunked + "5\r\nhello!!\r\n0\r\n\r\n",
       "Chunk data not followed by a line end"},
      {"unsupported coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n",
       "Unsupported transfer coding: gzip"},
  };
  // Lengths past 2 and 4 GiB must reach the framing, which is judged
  // here; the bound on held bodies has tests of its own.
  http.MaxBodySize = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ScriptedPeer peer({ReadUntil(kEndOfHead), Send(c.Response), Stall(50), Close(), Accept(),
                       ReadUntil(kEndOfHead), Send(Ok("next"))});
    try {
      http.FetchText(LoopbackUrl(peer.Port(), "/a"));
      ADD_FAILURE() << "no exception";
    } catch (const EIdHTTPFramingError& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
    EXPECT_EQ(http.PassNumber(), 0);
    EXPECT_FALSE(http.IsConnected());
    EXPECT_EQ(http.FetchText(LoopbackUrl(peer.Port(), "/b")), "next");
    EXPECT_TRUE(peer.Succeeded()) << peer.Error();
  }
}

// Bodies that must arrive whole; Reuse says whether the connection may carry
// the next request.
TEST_F(HTTPFramingTest, FramingsThatMustSucceed) {
  struct Case {
    const char* Name;
    std::string Response;
    std::string Body;
    bool Reuse;
  } cases[] = {
      {"coding name in other case",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", "hello",
       true},
      {"coding on its own line after identity",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\nTransfer-Encoding: CHUNKED\r\n\r\n"
       "3\r\nabc\r\n0\r\n\r\n",
       "abc", true},
      {"Transfer-Encoding wins over Content-Length",
       "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n"
       "5\r\nhello\r\n0\r\n\r\n",
       "hello", false},
      {"extension after blanks and a tab", kChunked + "5 \t;a=b\r\nhello\r\n0\r\n\r\n", "hello",
       true},
      {"extension after a tab", kChunked + "5\t;a=b\r\nhello\r\n0\r\n\r\n", "hello", true},
      {"Content-Length with blanks", "HTTP/1.1 200 OK\r\nContent-Length:  5 \r\n\r\nhello", "hello",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ScriptedPeer peer({ReadUntil(kEndOfHead), Send(c.Response), Stall(100), Close(), Accept(),
                       ReadUntil(kEndOfHead), Send(Ok("next"))});
    EXPECT_EQ(http.FetchText(LoopbackUrl(peer.Port(), "/a")), c.Body);
    EXPECT_EQ(http.IsConnected(), c.Reuse);
    http.CloseConnection();
    EXPECT_EQ(http.FetchText(LoopbackUrl(peer.Port(), "/b")), "next");
    EXPECT_TRUE(peer.Succeeded()) << peer.Error();
  }
}

// A broken error body does not hide the error: the status stays the
// failure, with what arrived of the body.
TEST_F(HTTPFramingTest, ErrorStatusWithABrokenBody) {
  ScriptedPeer peer({ReadUntil(kEndOfHead),
                     Send("HTTP/1.1 404 Not Found\r\nContent-Length: 100\r\n\r\nmissing"),
                     Stall(50), Close(), Accept(), ReadUntil(kEndOfHead), Send(Ok("next"))});
  EIdHTTPProtocolException e =
      ExpectProtocolError([&] { http.FetchText(LoopbackUrl(peer.Port(), "/a")); });
  EXPECT_EQ(e.ReplyCode(), 404);
  EXPECT_EQ(e.ReplyBody(), "missing");
  EXPECT_FALSE(http.IsConnected());
  EXPECT_EQ(http.FetchText(LoopbackUrl(peer.Port(), "/b")), "next");
}

// A stream that claims more bytes than memory could hold and has none to
// give: enough to see what the head announces.
class HugeEmptyStream : public TStream {
 public:
  explicit HugeEmptyStream(int64_t ASize) : FSize(ASize) {}
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override {
    if (AOrigin == soBeginning) FPosition = AOffset;
    if (AOrigin == soCurrent) FPosition += AOffset;
    if (AOrigin == soEnd) FPosition = FSize + AOffset;
    return FPosition;
  }

 private:
  int64_t FSize;
  int64_t FPosition = 0;
};

TEST_F(HTTPFramingTest, UploadPastFourGigabytesAnnouncesItsSize) {
  const int64_t size = (int64_t(1) << 32) + 5;
  ScriptedPeer peer({ReadUntil(kEndOfHead), Stall(100)});
  HugeEmptyStream upload(size);
  EXPECT_THROW(http.PerformRequest(hvPut, LoopbackUrl(peer.Port(), "/big"), &upload, nullptr),
               EIdNoDataToRead);
  EXPECT_TRUE(peer.WaitDone());
  EXPECT_NE(peer.Received().find("\r\nContent-Length: 4294967301\r\n"), std::string::npos)
      << peer.Received();
  EXPECT_FALSE(http.IsConnected());
}

}  // namespace
