// The HTTP client through proxies: tinyproxy for plain requests, CONNECT
// tunnels to an HTTPS nginx and proxy Basic authentication; dante for
// SOCKS; scripted proxies for the CONNECT exchange itself.

#include <gtest/gtest.h>

#include <set>

#include "http/IdHTTP.h"
#include "tcp/IdIOHandlerSocket.h"
#include "tcp/IdSocks.h"
#include "tests/http/HTTPTestSupport.h"
#include "tests/support/DanteServer.h"
#include "tests/support/NginxServer.h"
#include "tests/support/ScriptedPeer.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TinyproxyServer.h"
#include "tls/IdSSLOpenSSL.h"

namespace {

class HTTPProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nginx.WriteFile("index.html", "through the proxy");
    nginx.WriteFile("other.html", "second page");
    nginx.AddLocations(
        "location = /echo-proxy-auth { return 200 \"pa=$http_proxy_authorization\"; }\n");
    const TestCertificates& certs = TestCertificates::Get();
    if (certs.Ok()) nginx.EnableTls(certs.ServerCertFile(), certs.ServerKeyFile());
    ASSERT_TRUE(nginx.Start()) << nginx.Error();
    proxy.AllowConnectPort(nginx.TlsPort());
    tls.SSLOptions()->RootCertFile = certs.CaFile();
  }

  void StartProxy() {
    ASSERT_TRUE(proxy.Start()) << proxy.Error();
    http.ProxyParams().SetProxyServer("127.0.0.1");
    http.ProxyParams().SetProxyPort(proxy.Port());
  }

  std::string Https(const std::string& APath) const {
    return "https://127.0.0.1:" + std::to_string(nginx.TlsPort()) + APath;
  }

  void RequireCertificates() {
    if (!TestCertificates::Get().Ok()) GTEST_SKIP() << TestCertificates::Get().Error();
  }

  NginxServer nginx;
  TinyproxyServer proxy;
  TIdSSLIOHandlerSocket tls;
  TIdHTTP http;
};

TEST_F(HTTPProxyTest, PlainRequestThroughTinyproxy) {
  StartProxy();
  EXPECT_EQ(http.FetchText(nginx.Url("/index.html")), "through the proxy");
  EXPECT_EQ(http.FetchText(nginx.Url("/other.html")), "second page");
  EXPECT_EQ(http.Host(), "127.0.0.1");
  EXPECT_EQ(http.Port(), proxy.Port());
  EXPECT_EQ(http.CurrentURI().Port, std::to_string(nginx.Port()));
}

TEST_F(HTTPProxyTest, HttpsThroughAConnectTunnel) {
  RequireCertificates();
  StartProxy();
  http.SetIOHandler(&tls);
  EXPECT_EQ(http.FetchText(Https("/index.html")), "through the proxy");
  EXPECT_EQ(http.FetchText(Https("/other.html")), "second page");
  // Both requests went through one tunnel.
  ASSERT_TRUE(nginx.WaitAccessLog(2));
  std::vector<std::string> connections = nginx.LoggedConnections();
  EXPECT_EQ(std::set<std::string>(connections.begin(), connections.end()).size(), 1u);
  // A plain request through the same proxy does not go into the tunnel.
  EXPECT_EQ(http.FetchText(nginx.Url("/other.html")), "second page");
  EXPECT_EQ(http.FetchText(Https("/index.html")), "through the proxy");
  http.SetIOHandler(nullptr);
}

TEST_F(HTTPProxyTest, ProxyBasicAuthentication) {
  proxy.SetBasicAuth("pu", "pp");
  StartProxy();
  EXPECT_EQ(ExpectProtocolError([&] { http.FetchText(nginx.Url("/index.html")); }).ReplyCode(),
            407);
  EXPECT_EQ(http.PassNumber(), 0);

  TIdHTTP client;
  client.ProxyParams().Assign(&http.ProxyParams());
  client.HTTPOptions.Include(hoInProcessAuth);
  client.ProxyParams().ProxyUsername = "pu";
  client.ProxyParams().ProxyPassword = "pp";
  EXPECT_EQ(client.FetchText(nginx.Url("/index.html")), "through the proxy");
}

TEST_F(HTTPProxyTest, ProxyAuthenticationForATunnel) {
  RequireCertificates();
  proxy.SetBasicAuth("pu", "pp");
  StartProxy();
  http.SetIOHandler(&tls);
  int asked = 0;
  http.OnProxyAuthorization = [&](TObject*, TIdAuthentication* auth, bool& handled) {
    ++asked;
    auth->AssignUserName("pu");
    auth->AssignPassword("pp");
    handled = true;
  };
  http.HTTPOptions.Include(hoInProcessAuth);
  EXPECT_EQ(http.FetchText(Https("/index.html")), "through the proxy");
  EXPECT_EQ(asked, 1);
  http.SetIOHandler(nullptr);
}

// The proxy's credentials open the tunnel; the server at its other end
// never sees them.
TEST_F(HTTPProxyTest, ProxyCredentialsStayOutOfTheTunnel) {
  RequireCertificates();
  proxy.SetBasicAuth("pu", "pp");
  StartProxy();
  http.SetIOHandler(&tls);
  http.ProxyParams().ProxyUsername = "pu";
  http.ProxyParams().ProxyPassword = "pp";
  http.ProxyParams().BasicAuthentication = true;
  EXPECT_EQ(http.FetchText(Https("/echo-proxy-auth")), "pa=");
  EXPECT_EQ(http.FetchText(nginx.Url("/echo-proxy-auth")), "pa=");
  http.SetIOHandler(nullptr);
}

TEST_F(HTTPProxyTest, RequestThroughSocks5) {
  DanteServer dante;
  if (!dante.Started()) GTEST_SKIP() << dante.Error();
  TIdIOHandlerSocket socket;
  socket.SocksInfo()->Version = svSocks5;
  socket.SocksInfo()->Host = "127.0.0.1";
  socket.SocksInfo()->Port = dante.Port();
  http.SetIOHandler(&socket);
  EXPECT_EQ(http.FetchText(nginx.Url("/index.html")), "through the proxy");
  EXPECT_EQ(http.FetchText(nginx.Url("/other.html")), "second page");
  http.SetIOHandler(nullptr);
}

TEST_F(HTTPProxyTest, ConnectRequestAndAnEmptyAnswer) {
  // An empty status line counts as "HTTP/1.0 200 OK": TLS starts at once
  // (and fails here, as the scripted proxy speaks no TLS).
  ScriptedPeer scripted({ReadUntil(kEndOfHead), Send("\r\n"), Stall(200)});
  http.ProxyParams().SetProxyServer("127.0.0.1");
  http.ProxyParams().SetProxyPort(scripted.Port());
  http.SetIOHandler(&tls);
  EXPECT_THROW(http.FetchText("https://server.invalid/x"), EIdOpenSSLError);
  EXPECT_EQ(scripted.Received(),
            "CONNECT server.invalid:443 HTTP/1.1\r\nPragma: no-cache\r\n"
            "Proxy-Connection: keep-alive\r\nHost: server.invalid:443\r\n"
            "Accept: text/html, */*\r\n"
            "User-Agent: Mozilla/3.0 (compatible; LinkGrab Library)\r\n\r\n");
  EXPECT_EQ(http.PassNumber(), 0);
  EXPECT_FALSE(http.IsConnected());
  http.SetIOHandler(nullptr);
}

TEST_F(HTTPProxyTest, RepeatedConnectAnswersAreBounded) {
  std::vector<ScriptStep> script;
  for (int i = 0; i < 4; ++i) {
    script.push_back(ReadUntil(kEndOfHead));
    script.push_back(Send("HTTP/1.1 204 No Content\r\n\r\n"));
  }
  script.push_back(Stall(200));
  ScriptedPeer scripted(script);
  http.ProxyParams().SetProxyServer("127.0.0.1");
  http.ProxyParams().SetProxyPort(scripted.Port());
  http.SetIOHandler(&tls);
  EIdHTTPProtocolException e =
      ExpectProtocolError([&] { http.FetchText("https://server.invalid/x"); });
  EXPECT_EQ(e.ReplyCode(), 204);
  EXPECT_STREQ(e.what(), "HTTP/1.1 204 No Content");
  EXPECT_TRUE(scripted.WaitDone());
  // AuthRetries + 1 CONNECT requests, then the failure.
  std::string received = scripted.Received();
  size_t count = 0;
  for (size_t at = received.find("CONNECT "); at != std::string::npos;
       at = received.find("CONNECT ", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 4u);
  http.SetIOHandler(nullptr);
}

}  // namespace
