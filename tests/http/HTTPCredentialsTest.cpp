// Where credentials may go, against scripted peers: an Authorization
// header only to the origin it was made for, an authentication retry to the
// challenged URL, Proxy-Authorization only to the proxy, and no request
// that is not idempotent sent twice.

#include <gtest/gtest.h>

#include "http/IdHTTP.h"
#include "http/IdHTTPCredentialPolicy.h"
#include "tcp/IdSocketHandle.h"
#include "tests/http/HTTPTestSupport.h"
#include "tests/support/ScriptedPeer.h"

namespace {

bool Contains(const std::string& AText, const std::string& APart) {
  return AText.find(APart) != std::string::npos;
}

// The requests of a peer's transcript, each from its request line on.
std::vector<std::string> Requests(const std::string& AReceived) {
  std::vector<std::string> requests;
  size_t start = 0;
  while (start < AReceived.size()) {
    size_t end = AReceived.find(kEndOfHead, start);
    if (end == std::string::npos) end = AReceived.size();
    requests.push_back(AReceived.substr(start, end - start + 2));
    start = end + kEndOfHead.size();
  }
  return requests;
}

class HTTPCredentialsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A script that goes wrong must fail the test, not hang it.
    http.ReadTimeout = 5000;
    http.HandleRedirects = true;
    http.HTTPOptions.Include(hoInProcessAuth);
  }
  void SetUser() {
    http.Request().Username = "user";
    http.Request().Password = "secret";
  }
  TIdHTTP http;
};

// /start redirects to /private, which challenges: the retry goes to
// /private, not back to /start.
TEST_F(HTTPCredentialsTest, RetryGoesToTheChallengedUrl) {
  ScriptedPeer peer({ReadUntil(kEndOfHead), Send(Redirect("/private")), ReadUntil(kEndOfHead),
                     Send(kChallenge), ReadUntil(kEndOfHead), Send(Ok("members"))});
  SetUser();
  EXPECT_EQ(http.FetchText(LoopbackUrl(peer.Port(), "/start")), "members");
  EXPECT_TRUE(peer.Succeeded()) << peer.Error();
  std::vector<std::string> requests = Requests(peer.Received());
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].substr(0, 11), "GET /start ");
  EXPECT_EQ(requests[2].substr(0, 13), "GET /private ");
  EXPECT_FALSE(Contains(requests[0], "Authorization"));
  EXPECT_TRUE(Contains(requests[2], kUserAuthorization));
}

// The challenging host is another one, answered through OnAuthorization:
// it gets the Authorization, the first host never does.
TEST_F(HTTPCredentialsTest, ChallengeOfAnotherHostIsAnsweredThere) {
  ScriptedPeer other(
      {ReadUntil(kEndOfHead), Send(kChallenge), ReadUntil(kEndOfHead), Send(Ok("members"))});
  ScriptedPeer origin({ReadUntil(kEndOfHead), Send(Redirect(LoopbackUrl(other.Port(), "/p")))});
  int asked = 0;
  http.OnAuthorization = AnswerAsTestUser(asked);
  EXPECT_EQ(http.FetchText(LoopbackUrl(origin.Port(), "/start")), "members");
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(other.Succeeded()) << other.Error();
  std::vector<std::string> requests = Requests(other.Received());
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].substr(0, 7), "GET /p ");
  EXPECT_TRUE(Contains(requests[1], kUserAuthorization));
  EXPECT_FALSE(Contains(origin.Received(), "Authorization"));
}

// Credentials established at A go nowhere else on later calls: B must
// challenge first, and credentials OnAuthorization gave for A are asked for
// again when B challenges.
TEST_F(HTTPCredentialsTest, LaterCallsToAnotherOriginAreChallengedFirst) {
  struct Case {
    const char* Name;
    bool FromHandler;
  } cases[] = {{"credentials set by the application", false},
               {"credentials given by OnAuthorization", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ScriptedPeer a({ReadUntil(kEndOfHead), Send(kChallenge), ReadUntil(kEndOfHead), Send(Ok("a"))});
    ScriptedPeer b({ReadUntil(kEndOfHead), Send(kChallenge), ReadUntil(kEndOfHead), Send(Ok("b"))});
    TIdHTTP client;
    client.ReadTimeout = 5000;
    client.HTTPOptions.Include(hoInProcessAuth);
    int asked = 0;
    if (c.FromHandler) {
      client.OnAuthorization = AnswerAsTestUser(asked);
    } else {
      client.Request().Username = "user";
      client.Request().Password = "secret";
    }
    EXPECT_EQ(client.FetchText(LoopbackUrl(a.Port(), "/private")), "a");
    EXPECT_EQ(client.FetchText(LoopbackUrl(b.Port(), "/public")), "b");
    EXPECT_TRUE(b.Succeeded()) << b.Error();
    std::vector<std::string> requests = Requests(b.Received());
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(Contains(requests[0], "Authorization"));
    EXPECT_TRUE(Contains(requests[1], kUserAuthorization));
    EXPECT_EQ(asked, c.FromHandler ? 2 : 0);
  }
}

TEST_F(HTTPCredentialsTest, ProxyAuthorizationGoesOnlyToTheProxy) {
  struct Case {
    TIdHTTPRoute Route;
    TIdHTTPMethod Verb;
    bool Allowed;
  } cases[] = {
      {rtProxy, hvGet, true},   {rtDirect, hvConnect, true}, {rtProxyTunnel, hvGet, false},
      {rtDirect, hvGet, false}, {rtDirectTLS, hvGet, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Route));
    TIdHTTPRequest request(nullptr);
    request.Route = c.Route;
    request.Verb = c.Verb;
    EXPECT_EQ(TIdHTTPCredentialPolicy::MaySendProxyAuthorization(request), c.Allowed);
  }

  // Proxy credentials without a proxy stay home.
  ScriptedPeer peer({ReadUntil(kEndOfHead), Send(Ok("direct"))});
  http.ProxyParams().ProxyUsername = "pu";
  http.ProxyParams().ProxyPassword = "pp";
  http.ProxyParams().BasicAuthentication = true;
  EXPECT_EQ(http.FetchText(LoopbackUrl(peer.Port(), "/")), "direct");
  EXPECT_FALSE(Contains(peer.Received(), "Proxy-Authorization"));
}

// An HTTP/1.0 request through a proxy asks it for keep-alive; the next
// request, direct to a server, does not carry that ask.
TEST_F(HTTPCredentialsTest, ProxyConnectionStaysWithTheProxyRequest) {
  ScriptedPeer proxy({ReadUntil(kEndOfHead), Send(Ok("via proxy"))});
  ScriptedPeer server({ReadUntil(kEndOfHead), Send(Ok("direct"))});
  http.ProtocolVersion = pv1_0;
  http.ProxyParams().SetProxyServer("127.0.0.1");
  http.ProxyParams().SetProxyPort(proxy.Port());
  EXPECT_EQ(http.FetchText("http://example.invalid/"), "via proxy");
  EXPECT_TRUE(Contains(proxy.Received(), "\r\nProxy-Connection: keep-alive\r\n"));
  http.ProxyParams().SetProxyServer("");
  http.ProxyParams().SetProxyPort(0);
  EXPECT_EQ(http.FetchText(LoopbackUrl(server.Port(), "/")), "direct");
  EXPECT_FALSE(Contains(server.Received(), "Proxy-Connection"));
  EXPECT_TRUE(Contains(server.Received(), "\r\nConnection: keep-alive\r\n"));
  EXPECT_EQ(http.Request().Connection, "");
  EXPECT_EQ(http.Request().ProxyConnection, "");
}

// The server takes the second request on a kept connection and closes
// without an answer: a GET is sent again, a POST may have been acted on and
// is not.
TEST_F(HTTPCredentialsTest, OnlyIdempotentRequestsAreSentAgain) {
  struct Case {
    TIdHTTPMethod Method;
    bool SentAgain;
  } cases[] = {{hvGet, true}, {hvPut, true}, {hvPost, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Method));
    bool sendsBody = c.Method != hvGet;
    std::vector<ScriptStep> script{ReadUntil(kEndOfHead), Send(Ok("one")), ReadUntil(kEndOfHead)};
    if (sendsBody) script.push_back(ReadBytes(4));
    script.push_back(Close());
    script.push_back(Accept());
    script.push_back(ReadUntil(kEndOfHead));
    if (sendsBody) script.push_back(ReadBytes(4));
    script.push_back(Send(Ok("two")));
    ScriptedPeer peer(script, 1000);
    TIdHTTP client;
    client.ReadTimeout = 5000;
    EXPECT_EQ(client.FetchText(LoopbackUrl(peer.Port(), "/")), "one");
    TStringStream upload("data");
    TStringStream body;
    auto second = [&] {
      client.PerformRequest(c.Method, LoopbackUrl(peer.Port(), "/x"), sendsBody ? &upload : nullptr,
                            &body);
    };
    if (c.SentAgain) {
      second();
      EXPECT_EQ(body.DataString(), "two");
    } else {
      EXPECT_THROW(second(), EIdConnClosedGracefully);
    }
    peer.WaitDone();
    EXPECT_EQ(peer.Accepted(), c.SentAgain ? 2 : 1);
  }
}

}  // namespace
