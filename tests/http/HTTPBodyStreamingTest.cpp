// Bodies as streams: only the final response's body reaches the caller's
// stream, written in order, so a stream that can neither seek nor change
// its size (a pipe, a device) receives it; and a small upload leaves with
// its request head.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Exception.h"
#include "http/IdHTTP.h"
#include "tcp/IdIntercept.h"
#include "tests/http/HTTPTestSupport.h"
#include "tests/support/ScriptedPeer.h"

namespace {

// A stream like a pipe: bytes can only be appended. Any seek or size
// request fails the test.
class PipeLikeStream : public TStream {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* ABuffer, int64_t ACount) override {
    Data.append(static_cast<const char*>(ABuffer), size_t(ACount));
    return ACount;
  }
  int64_t Seek(int64_t, TSeekOrigin) override {
    ADD_FAILURE() << "seek on a stream that cannot seek";
    throw EStreamError("Stream seek error");
  }
  int64_t Size() override {
    ADD_FAILURE() << "size of a stream that has none";
    throw EStreamError("Stream seek error");
  }
  void SetSize(int64_t) override {
    ADD_FAILURE() << "resize of a stream that cannot change its size";
    throw EStreamError("Stream size cannot be changed");
  }

  std::string Data;
};

TEST(HTTPBodyStreamingTest, OnlyTheFinalBodyReachesAStreamThatCannotSeek) {
  const std::string challenge =
      "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n"
      "Content-Length: 19\r\n\r\nthe challenge page.";
  const std::string redirect =
      "HTTP/1.1 302 Found\r\nLocation: /final\r\nContent-Length: 18\r\n\r\nthe redirect page.";
  struct Case {
    const char* Name;
    std::vector<ScriptStep> Script;
    std::string Body;
  } cases[] = {
      {"by length", {ReadUntil(kEndOfHead), Send(Ok("final body"))}, "final body"},
      {"chunked",
       {ReadUntil(kEndOfHead),
        Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nfinal\r\n5\r\n body\r\n"
             "0\r\n\r\n")},
       "final body"},
      {"until close",
       {ReadUntil(kEndOfHead), Send("HTTP/1.1 200 OK\r\n\r\nfinal body"), Close()},
       "final body"},
      {"after a redirect",
       {ReadUntil(kEndOfHead), Send(redirect), ReadUntil(kEndOfHead), Send(Ok("final body"))},
       "final body"},
      {"after a challenge",
       {ReadUntil(kEndOfHead), Send(challenge), ReadUntil(kEndOfHead), Send(Ok("final body"))},
       "final body"},
      {"a large body",
       {ReadUntil(kEndOfHead), Send(Ok(BinaryContent(3 << 20)))},
       BinaryContent(3 << 20)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ScriptedPeer peer(std::move(c.Script));
    TIdHTTP http;
    http.ReadTimeout = 5000;
    http.HandleRedirects = true;
    http.HTTPOptions.Include(hoInProcessAuth);
    http.Request().Username = "user";
    http.Request().Password = "secret";
    PipeLikeStream out;
    http.FetchToStream(LoopbackUrl(peer.Port(), "/"), &out);
    EXPECT_TRUE(out.Data == c.Body) << out.Data.size() << " bytes";
    EXPECT_TRUE(peer.Succeeded()) << peer.Error();
  }
}

// A body nobody keeps is read to its end only while that is cheap; a longer
// one costs the connection instead, and the next pass opens a new one.
TEST(HTTPBodyStreamingTest, RedirectBodyPastTheDiscardLimitClosesTheConnection) {
  const std::string body(2000, 'r');
  const std::string redirect =
      "HTTP/1.1 302 Found\r\nLocation: /final\r\nContent-Length: 2000\r\n\r\n";
  ScriptedPeer peer({ReadUntil(kEndOfHead), Send(redirect + body), ReadUntil(kEndOfHead),
                     Send(Ok("kept")), ReadUntil(kEndOfHead), Send(redirect + body), Accept(),
                     ReadUntil(kEndOfHead), Send(Ok("new"))});
  TIdHTTP http;
  http.ReadTimeout = 5000;
  http.HandleRedirects = true;
  EXPECT_EQ(http.FetchText(LoopbackUrl(peer.Port(), "/")), "kept");
  EXPECT_EQ(peer.Accepted(), 1);
  http.MaxDiscardSize = 1000;
  EXPECT_EQ(http.FetchText(LoopbackUrl(peer.Port(), "/")), "new");
  EXPECT_EQ(peer.Accepted(), 2);
}

// The same bytes on the wire whatever the body's size; a small one leaves
// in the head's send.
TEST(HTTPBodyStreamingTest, UploadFollowsTheHeadExactly) {
  struct Case {
    size_t Size;
    int MaxSends;
  } cases[] = {{1024, 1}, {32768, 1}, {200000, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Size);
    const std::string upload = BinaryContent(c.Size);
    ScriptedPeer peer({ReadUntil(kEndOfHead), ReadBytes(int(c.Size)), Send(Ok("done"))});
    TIdHTTP http;
    http.ReadTimeout = 5000;
    TIdConnectionIntercept counter;
    int sends = 0;
    counter.OnSend = [&](TObject*, TStream&) { ++sends; };
    http.SetIntercept(&counter);
    TStringStream source(upload);
    TStringStream answer;
    http.PerformRequest(hvPost, LoopbackUrl(peer.Port(), "/form"), &source, &answer);
    EXPECT_EQ(answer.DataString(), "done");
    ASSERT_TRUE(peer.Succeeded()) << peer.Error();
    EXPECT_TRUE(peer.Received() ==
                "POST /form HTTP/1.1\r\nContent-Length: " + std::to_string(c.Size) +
                    "\r\nHost: 127.0.0.1:" + std::to_string(peer.Port()) +
                    "\r\nAccept: text/html, */*\r\nUser-Agent: Mozilla/3.0 "
                    "(compatible; LinkGrab Library)\r\n\r\n" +
                    upload);
    EXPECT_LE(sends, c.MaxSends);
    if (c.MaxSends > 1) {
      EXPECT_GT(sends, 1);
    }
    http.SetIntercept(nullptr);
  }
}

}  // namespace
