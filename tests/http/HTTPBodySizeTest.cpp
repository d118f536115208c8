// MaxBodySize: a body held in memory for the caller is bounded, by its
// announced length before it is read and by its bytes as they arrive; a
// body written to a stream of the caller's that is not in memory is not.

#include <gtest/gtest.h>

#include <chrono>

#include "http/IdHTTP.h"
#include "tests/http/HTTPTestSupport.h"
#include "tests/support/ExpectError.h"
#include "tests/support/ScriptedPeer.h"

namespace {

using HTTPBodySizeTest = ScriptedClientTest;

const std::string kTooLarge = "Response body larger than 10 bytes (MaxBodySize).";

// A stream that keeps no bytes in memory, as a file does.
class TCountingStream : public TStream {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t ACount) override {
    FCount += ACount;
    return ACount;
  }
  int64_t Seek(int64_t, TSeekOrigin) override { return FCount; }
  int64_t Count() const { return FCount; }

 private:
  int64_t FCount = 0;
};

TEST_F(HTTPBodySizeTest, HeldBodiesStopAtTheLimit) {
  struct Case {
    const char* Name;
    std::string Response;
    bool Fails;
  } cases[] = {
      {"length at the limit", Ok("0123456789"), false},
      {"length past the limit", Ok("0123456789a"), true},
      {"chunked past the limit",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: "
       "chunked\r\n\r\n6\r\n012345\r\n5\r\n6789a\r\n0\r\n\r\n",
       true},
      {"until close past the limit", "HTTP/1.1 200 OK\r\n\r\n0123456789a", true},
      // Bodiless answers announce what they do not send.
      {"HEAD-like 204 with a length", "HTTP/1.1 204 No Content\r\nContent-Length: 50\r\n\r\n",
       false},
  };
  http.MaxBodySize = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ScriptedPeer peer({ReadUntil(kEndOfHead), Send(c.Response), Stall(50), Close()});
    std::string url = LoopbackUrl(peer.Port(), "/");
    if (c.Fails) {
      ExpectError<EIdHTTPLimitExceeded>([&] { http.FetchText(url); }, kTooLarge);
      EXPECT_FALSE(http.IsConnected());
    } else {
      EXPECT_NO_THROW(http.FetchText(url));
    }
    EXPECT_EQ(http.PassNumber(), 0);
  }
}

// The announced length is refused before the body: the client does not
// wait for bytes the server never sends.
TEST_F(HTTPBodySizeTest, AnnouncedLengthIsRefusedBeforeTheBody) {
  ScriptedPeer peer({ReadUntil(kEndOfHead),
                     Send("HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n\r\nabc"),
                     Stall(3000)});
  http.MaxBodySize = 10;
  auto start = std::chrono::steady_clock::now();
  ExpectError<EIdHTTPLimitExceeded>([&] { http.FetchText(LoopbackUrl(peer.Port(), "/")); },
                                    kTooLarge);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  EXPECT_FALSE(http.IsConnected());
}

TEST_F(HTTPBodySizeTest, StreamedAndUnlimitedBodiesPass) {
  ScriptedPeer peer({ReadUntil(kEndOfHead), Send(Ok(std::string(100, 'x'))), ReadUntil(kEndOfHead),
                     Send(Ok(std::string(100, 'y')))});
  http.MaxBodySize = 10;
  TCountingStream file;
  http.FetchToStream(LoopbackUrl(peer.Port(), "/"), &file);
  EXPECT_EQ(file.Count(), 100);
  http.MaxBodySize = 0;
  EXPECT_EQ(http.FetchText(LoopbackUrl(peer.Port(), "/")), std::string(100, 'y'));
}

}  // namespace
