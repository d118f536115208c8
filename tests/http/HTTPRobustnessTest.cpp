// Many requests and many failures in a row: no descriptor leaks, and the
// component stays usable after every kind of failure.

#include <gtest/gtest.h>

#include <functional>

#include "http/IdHTTP.h"
#include "tests/http/HTTPTestSupport.h"
#include "tests/support/FdCount.h"
#include "tests/support/NginxServer.h"

namespace {

class HTTPRobustnessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nginx.WriteFile("page.html", "steady");
    nginx.AddLocations("location = /moved { return 302 /page.html; }");
    ASSERT_TRUE(nginx.Start()) << nginx.Error();
  }

  NginxServer nginx;
};

TEST_F(HTTPRobustnessTest, ThousandsOfRequestsLeaveNoDescriptorBehind) {
  int before = OpenFdCount();
  {
    TIdHTTP http;
    for (int i = 0; i < 5000; ++i) {
      // Every other response says "Connection: close".
      http.Request().Connection = i % 2 == 0 ? "" : "close";
      ASSERT_EQ(http.FetchText(nginx.Url("/page.html")), "steady") << "request " << i;
      ASSERT_EQ(http.IsConnected(), i % 2 == 0) << "request " << i;
    }
  }
  EXPECT_EQ(OpenFdCount(), before);
}

TEST_F(HTTPRobustnessTest, EveryFailureLeavesTheComponentUsable) {
  int before = OpenFdCount();
  int closedPort = PeerProcess::FreeLoopbackPort();
  struct Case {
    const char* Name;
    std::function<void(TIdHTTP&)> Fail;
  } cases[] = {
      {"404", [&](TIdHTTP& h) { h.FetchText(nginx.Url("/missing")); }},
      {"refused redirect", [&](TIdHTTP& h) { h.FetchText(nginx.Url("/moved")); }},
      {"refused connection", [&](TIdHTTP& h) { h.FetchText(LoopbackUrl(closedPort, "/")); }},
      {"https without handler", [&](TIdHTTP& h) { h.FetchText("https://127.0.0.1:1/"); }},
      {"bad port", [&](TIdHTTP& h) { h.FetchText("http://127.0.0.1:x/"); }},
      {"method needs 1.1",
       [&](TIdHTTP& h) {
         h.ProtocolVersion = pv1_0;
         try {
           h.PerformRequest(hvTrace, nginx.Url("/page.html"), nullptr, nullptr);
         } catch (...) {
           h.ProtocolVersion = pv1_1;
           throw;
         }
       }},
  };
  {
    TIdHTTP http;
    for (int round = 0; round < 3; ++round) {
      for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_THROW(c.Fail(http), std::exception);
        EXPECT_EQ(http.PassNumber(), 0);
        EXPECT_EQ(http.FetchText(nginx.Url("/page.html")), "steady");
      }
    }
  }
  EXPECT_EQ(OpenFdCount(), before);
}

}  // namespace
