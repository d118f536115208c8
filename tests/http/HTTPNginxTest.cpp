// The HTTP client against a real nginx on loopback: bodies, keep-alive,
// redirects, error bodies, Basic authentication, cookies and HTTPS.

#include <gtest/gtest.h>

#include <set>

#include "http/IdHTTP.h"
#include "tests/http/HTTPTestSupport.h"
#include "tests/support/ExpectError.h"
#include "tests/support/NginxServer.h"
#include "tests/support/TestCertificates.h"
#include "tls/IdSSLOpenSSL.h"

namespace {

class HTTPNginxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nginx.WriteFile("index.html", "<a href=\"http://example.org/\">x</a>\n");
    nginx.WriteFile("empty.html", "");
    nginx.WriteFile("binary.bin", BinaryContent(1 << 20));
    nginx.WriteFile("dir/page.html", "page in dir");
    nginx.WriteFile("dir/other.html", "other in dir");
    nginx.WriteFile("private/secret.html", "members only");
    ASSERT_TRUE(nginx.AddPasswordUser("user", "secret"));
    nginx.AddLocations(
        "location = /moved { return 301 /index.html; }\n"
        "location = /dir/rel { absolute_redirect off; return 302 other.html; }\n"
        "location = /to-other-port { return 302 http://127.0.0.1:" +
        std::to_string(nginx.OtherPort()) +
        "/dir/page.html; }\n"
        "location = /setcookie { add_header Set-Cookie \"SID=abc; path=/\"; return 200 set; }\n"
        "location = /echo-cookie { return 200 \"cookie=$http_cookie\"; }\n"
        "location = /echo-auth { return 200 \"auth=$http_authorization\"; }\n"
        "location /private/ { auth_basic \"Members Only\"; auth_basic_user_file " +
        nginx.PasswordFile() + "; }\n");
  }

  void Start() { ASSERT_TRUE(nginx.Start()) << nginx.Error(); }
  std::string Url(const std::string& APath) const { return nginx.Url(APath); }

  // Distinct connection numbers among the first ACount logged requests.
  size_t ConnectionsUsed(size_t ACount) {
    EXPECT_TRUE(nginx.WaitAccessLog(ACount));
    std::vector<std::string> numbers = nginx.LoggedConnections();
    return std::set<std::string>(numbers.begin(), numbers.end()).size();
  }

  NginxServer nginx;
  TIdHTTP http;
};

TEST_F(HTTPNginxTest, FetchTextReturnsBodiesByteForByte) {
  Start();
  struct Case {
    const char* Path;
    std::string Body;
  } cases[] = {
      {"/index.html", "<a href=\"http://example.org/\">x</a>\n"},
      {"/empty.html", ""},
      {"/binary.bin", BinaryContent(1 << 20)},
      {"/dir/page.html", "page in dir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(http.FetchText(Url(c.Path)), c.Body);
    EXPECT_EQ(http.Reply().StatusCode(), 200);
    EXPECT_EQ(http.PassNumber(), 0);
  }
}

TEST_F(HTTPNginxTest, KeepAliveRequestsShareOneConnection) {
  Start();
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(http.FetchText(Url("/dir/page.html")), "page in dir");
  // A URL with neither host nor path is completed from the last one.
  EXPECT_EQ(http.FetchText("other.html"), "other in dir");
  EXPECT_EQ(ConnectionsUsed(6), 1u);
}

TEST_F(HTTPNginxTest, ConnectionCloseMakesTheNextRequestConnectAnew) {
  Start();
  http.Request().Connection = "close";
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(http.FetchText(Url("/dir/page.html")), "page in dir");
  EXPECT_EQ(ConnectionsUsed(3), 3u);
}

TEST_F(HTTPNginxTest, HTTP10KeepsTheConnectionOnlyWithKeepAlive) {
  Start();
  http.ProtocolVersion = pv1_0;
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(http.FetchText(Url("/dir/page.html")), "page in dir");
  EXPECT_EQ(ConnectionsUsed(3), 1u);
  // The keep-alive went with each request; the record keeps its own value.
  EXPECT_EQ(http.Request().Connection, "");
}

TEST_F(HTTPNginxTest, RedirectFailsUnlessFollowed) {
  Start();
  EIdHTTPProtocolException e = ExpectProtocolError([&] { http.FetchText(Url("/moved")); });
  EXPECT_EQ(e.ReplyCode(), 301);
  EXPECT_STREQ(e.what(), "HTTP/1.1 301 Moved Permanently");
  EXPECT_EQ(http.PassNumber(), 0);
  // The connection stays usable after the failure.
  EXPECT_EQ(http.FetchText(Url("/dir/page.html")), "page in dir");
  EXPECT_EQ(ConnectionsUsed(2), 1u);
}

TEST_F(HTTPNginxTest, FollowsAbsoluteRelativeAndOtherPortRedirects) {
  Start();
  http.HandleRedirects = true;
  EXPECT_EQ(http.FetchText(Url("/moved")), "<a href=\"http://example.org/\">x</a>\n");
  EXPECT_EQ(http.FetchText(Url("/dir/rel")), "other in dir");
  EXPECT_EQ(http.CurrentURI().Path, "/dir/");
  EXPECT_EQ(http.FetchText(Url("/to-other-port")), "page in dir");
  EXPECT_EQ(http.CurrentURI().Port, std::to_string(nginx.OtherPort()));
  EXPECT_EQ(http.Port(), nginx.OtherPort());
}

TEST_F(HTTPNginxTest, OnRedirectSeesTheLocationAndMayRefuse) {
  Start();
  http.HandleRedirects = true;
  std::vector<std::string> seen;
  bool allow = true;
  http.OnRedirect = [&](TObject*, std::string& dest, int&, bool& handled, TIdHTTPMethod& method) {
    seen.push_back(dest);
    EXPECT_TRUE(handled);
    EXPECT_EQ(method, hvGet);
    handled = allow;
  };
  EXPECT_EQ(http.FetchText(Url("/dir/rel")), "other in dir");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "other.html");
  allow = false;
  EXPECT_EQ(ExpectProtocolError([&] { http.FetchText(Url("/moved")); }).ReplyCode(), 301);
}

TEST_F(HTTPNginxTest, NotFoundCarriesTheStatusLineAndBody) {
  Start();
  EIdHTTPProtocolException e = ExpectProtocolError([&] { http.FetchText(Url("/missing.html")); });
  EXPECT_EQ(e.ReplyCode(), 404);
  EXPECT_STREQ(e.what(), "HTTP/1.1 404 Not Found");
  EXPECT_NE(e.ReplyBody().find("404 Not Found"), std::string::npos);
  EXPECT_EQ(http.PassNumber(), 0);
  EXPECT_EQ(http.FetchText(Url("/dir/page.html")), "page in dir");
  EXPECT_EQ(ConnectionsUsed(2), 1u);
}

TEST_F(HTTPNginxTest, BasicAuthenticationAnswersTheChallenge) {
  Start();
  EXPECT_EQ(ExpectProtocolError([&] { http.FetchText(Url("/private/secret.html")); }).ReplyCode(),
            401);

  http.HTTPOptions.Include(hoInProcessAuth);
  http.Request().Username = "user";
  http.Request().Password = "secret";
  EXPECT_EQ(http.FetchText(Url("/private/secret.html")), "members only");
  EXPECT_EQ(http.PassNumber(), 0);
}

TEST_F(HTTPNginxTest, BasicAuthenticationFromTheUrl) {
  Start();
  http.HTTPOptions.Include(hoInProcessAuth);
  std::string url =
      "http://user:secret@127.0.0.1:" + std::to_string(nginx.Port()) + "/private/secret.html";
  EXPECT_EQ(http.FetchText(url), "members only");
  EXPECT_EQ(http.Request().Username, "user");
  nginx.WaitAccessLog(2);
  // The credentials never appear in the request line.
  for (const std::string& line : nginx.AccessLog())
    EXPECT_EQ(line.find("secret@"), std::string::npos);
}

TEST_F(HTTPNginxTest, WrongPasswordFailsAfterTheRetries) {
  Start();
  http.HTTPOptions.Include(hoInProcessAuth);
  http.Request().Username = "user";
  http.Request().Password = "wrong";
  EIdHTTPProtocolException e =
      ExpectProtocolError([&] { http.FetchText(Url("/private/secret.html")); });
  EXPECT_EQ(e.ReplyCode(), 401);
  // The first try without credentials, then AuthRetries answered challenges.
  EXPECT_EQ(ConnectionsUsed(4), 1u);
  EXPECT_EQ(nginx.AccessLog().size(), 4u);
}

TEST_F(HTTPNginxTest, OnAuthorizationSuppliesCredentials) {
  Start();
  int asked = 0;
  http.OnAuthorization = AnswerAsTestUser(asked);
  http.HTTPOptions.Include(hoInProcessAuth);
  EXPECT_EQ(http.FetchText(Url("/private/secret.html")), "members only");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(http.Request().Username, "user");
}

TEST_F(HTTPNginxTest, CookiesAreStoredAndSent) {
  Start();
  EXPECT_EQ(http.FetchText(Url("/echo-cookie")), "cookie=");
  EXPECT_NE(http.CookieManager(), nullptr);
  EXPECT_TRUE(http.OwnsCookieManager());
  EXPECT_EQ(http.FetchText(Url("/setcookie")), "set");
  EXPECT_EQ(http.FetchText(Url("/echo-cookie")), "cookie=SID=abc");
}

// Some 2 KB of cookies make one long Cookie line; folded onto continuation
// lines, nginx would refuse every request with 400.
TEST_F(HTTPNginxTest, ALongCookieLineGoesOutUnfolded) {
  Start();
  EXPECT_EQ(http.FetchText(Url("/echo-cookie")), "cookie=");
  std::vector<std::string> cookies;
  for (int i = 0; i < 30; ++i) {
    cookies.push_back("c" + std::to_string(100 + i) + "=" + std::string(60, char('a' + i % 26)));
    http.CookieManager()->StoreServerCookie(cookies.back() + "; path=/", "127.0.0.1");
  }
  std::string echoed = http.FetchText(Url("/echo-cookie"));
  EXPECT_EQ(http.Reply().StatusCode(), 200);
  EXPECT_GT(echoed.size(), 2000u);
  for (const std::string& cookie : cookies)
    EXPECT_NE(echoed.find(cookie), std::string::npos) << cookie;
}

TEST_F(HTTPNginxTest, WithoutCookiesNoManagerIsMade) {
  Start();
  http.SetAllowCookies(false);
  EXPECT_EQ(http.FetchText(Url("/setcookie")), "set");
  EXPECT_EQ(http.CookieManager(), nullptr);
  EXPECT_EQ(http.FetchText(Url("/echo-cookie")), "cookie=");
}

TEST_F(HTTPNginxTest, HttpsNeedsATlsHandler) {
  Start();
  ExpectError<EIdIOHandlerPropInvalid>(
      [&] {
        http.FetchText("https://127.0.0.1:" + std::to_string(nginx.TlsPort()) + "/index.html");
      },
      "IOHandler value is not valid");
  EXPECT_EQ(http.PassNumber(), 0);
}

TEST_F(HTTPNginxTest, HttpsThroughTheTlsHandlerAndBackToPlain) {
  const TestCertificates& certs = TestCertificates::Get();
  if (!certs.Ok()) GTEST_SKIP() << certs.Error();
  nginx.EnableTls(certs.ServerCertFile(), certs.ServerKeyFile());
  Start();
  TIdSSLIOHandlerSocket tls;
  tls.SSLOptions()->RootCertFile = certs.CaFile();
  http.SetIOHandler(&tls);
  std::string https = "https://127.0.0.1:" + std::to_string(nginx.TlsPort());
  EXPECT_EQ(http.FetchText(https + "/dir/page.html"), "page in dir");
  EXPECT_EQ(http.Exchange().Outbound().Host, "127.0.0.1:" + std::to_string(nginx.TlsPort()));
  EXPECT_EQ(http.FetchText(https + "/binary.bin"), BinaryContent(1 << 20));
  // The same handler carries plain http, then TLS again.
  EXPECT_EQ(http.FetchText(Url("/dir/other.html")), "other in dir");
  EXPECT_EQ(http.FetchText(https + "/dir/page.html"), "page in dir");
  http.SetIOHandler(nullptr);
}

}  // namespace
