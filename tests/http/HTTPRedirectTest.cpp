// Redirects on the wire: the redirect bound, and credentials that stay with
// the host they were meant for.

#include <gtest/gtest.h>

#include "http/IdHTTP.h"
#include "tests/http/HTTPTestSupport.h"
#include "tests/support/ScriptedPeer.h"

namespace {

bool Contains(const std::string& AText, const std::string& APart) {
  return AText.find(APart) != std::string::npos;
}

class HTTPRedirectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    http.HandleRedirects = true;
    // A script that goes wrong must fail the test, not hang it.
    http.ReadTimeout = 5000;
  }
  TIdHTTP http;
};

// The redirect met at RedirectMaximum fails the request: ended with its
// empty body, the chain would pass for a successful download.
TEST_F(HTTPRedirectTest, TheRedirectAtTheMaximumFailsTheRequest) {
  std::vector<ScriptStep> script;
  for (int i = 1; i <= 3; ++i) {
    script.push_back(ReadUntil(kEndOfHead));
    script.push_back(Send(Redirect("/r" + std::to_string(i))));
  }
  ScriptedPeer peer(script);
  http.RedirectMaximum = 3;
  std::vector<int> passes;
  http.OnRedirect = [&](TObject*, std::string&, int& pass, bool& handled, TIdHTTPMethod&) {
    passes.push_back(pass);
    EXPECT_TRUE(handled);
  };
  EIdHTTPProtocolException e =
      ExpectProtocolError([&] { http.FetchText(LoopbackUrl(peer.Port(), "/r0")); });
  EXPECT_EQ(e.ReplyCode(), 302);
  EXPECT_STREQ(e.what(), "HTTP/1.1 302 Found");
  EXPECT_EQ(passes, (std::vector<int>{1, 2}));
  EXPECT_EQ(http.Reply().Location, "/r3");
  EXPECT_EQ(http.PassNumber(), 0);
  EXPECT_TRUE(peer.Succeeded()) << peer.Error();
}

TEST_F(HTTPRedirectTest, SameHostRedirectKeepsTheAuthorization) {
  ScriptedPeer peer(
      {ReadUntil(kEndOfHead), Send(Redirect("/other")), ReadUntil(kEndOfHead), Send(Ok("other"))});
  http.Request().Username = "user";
  http.Request().Password = "secret";
  http.Request().BasicAuthentication = true;
  EXPECT_EQ(http.FetchText(LoopbackUrl(peer.Port(), "/")), "other");
  std::string received = peer.Received();
  size_t second = received.find("GET /other ");
  ASSERT_NE(second, std::string::npos);
  EXPECT_TRUE(Contains(received.substr(0, second), kUserAuthorization));
  EXPECT_TRUE(Contains(received.substr(second), kUserAuthorization));
}

TEST_F(HTTPRedirectTest, RedirectToAnotherPortDropsRequestCredentials) {
  ScriptedPeer other({ReadUntil(kEndOfHead), Send(Ok("elsewhere"))});
  ScriptedPeer origin({ReadUntil(kEndOfHead), Send(Redirect(LoopbackUrl(other.Port(), "/x"))),
                       Accept(), ReadUntil(kEndOfHead), Send(Ok("back home"))});
  http.Request().Username = "user";
  http.Request().Password = "secret";
  http.Request().BasicAuthentication = true;
  EXPECT_EQ(http.FetchText(LoopbackUrl(origin.Port(), "/")), "elsewhere");
  EXPECT_TRUE(Contains(origin.Received(), kUserAuthorization));
  EXPECT_FALSE(Contains(other.Received(), "Authorization"));
  // The request's own settings are back for the next request.
  EXPECT_EQ(http.Request().Username, "user");
  EXPECT_EQ(http.Request().Password, "secret");
  EXPECT_TRUE(http.Request().BasicAuthentication);
  EXPECT_EQ(http.FetchText(LoopbackUrl(origin.Port(), "/again")), "back home");
  EXPECT_TRUE(
      Contains(origin.Received().substr(origin.Received().find("/again")), kUserAuthorization));
}

TEST_F(HTTPRedirectTest, RedirectToAnotherPortDropsAnsweredChallengeAndUrlCredentials) {
  ScriptedPeer other({ReadUntil(kEndOfHead), Send(Ok("elsewhere"))});
  ScriptedPeer origin({ReadUntil(kEndOfHead),
                       Send("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic "
                            "realm=\"r\"\r\nContent-Length: 0\r\n\r\n"),
                       ReadUntil(kEndOfHead), Send(Redirect(LoopbackUrl(other.Port(), "/x")))});
  http.HTTPOptions.Include(hoInProcessAuth);
  std::string url = "http://user:secret@127.0.0.1:" + std::to_string(origin.Port()) + "/";
  EXPECT_EQ(http.FetchText(url), "elsewhere");
  EXPECT_TRUE(Contains(origin.Received(), kUserAuthorization));
  EXPECT_FALSE(Contains(other.Received(), "Authorization"));
  EXPECT_EQ(http.Request().Authenticator(), nullptr);
}

}  // namespace
