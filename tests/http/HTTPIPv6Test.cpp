// The HTTP client over IPv6: a URL with a bracketed address, the Host
// header, a proxy named in brackets, the absolute target and the CONNECT
// target, against scripted peers on ::1.

#include <gtest/gtest.h>

#include <string>

#include "http/IdHTTP.h"
#include "tests/http/HTTPTestSupport.h"
#include "tests/support/ScriptedPeer.h"
#include "tls/IdSSLOpenSSL.h"

namespace {

const char kUserAgent[] = "User-Agent: Mozilla/3.0 (compatible; LinkGrab Library)\r\n";

TEST(HTTPOverIPv6, BracketedAddressInTheUrlAndTheHostHeader) {
  ScriptedPeer server({ReadUntil(kEndOfHead), Send(Ok("six"))}, 5000, "::1");
  TIdHTTP http;
  const std::string port = std::to_string(server.Port());
  EXPECT_EQ(http.FetchText("http://[::1]:" + port + "/x"), "six");
  EXPECT_EQ(http.Host(), "::1");
  EXPECT_EQ(server.Received(), "GET /x HTTP/1.1\r\nHost: [::1]:" + port +
                                   "\r\nAccept: text/html, */*\r\n" + kUserAgent + "\r\n");
}

TEST(HTTPOverIPv6, ProxyInBracketsGetsTheAbsoluteTarget) {
  ScriptedPeer proxy({ReadUntil(kEndOfHead), Send(Ok("via proxy"))}, 5000, "::1");
  TIdHTTP http;
  http.ProxyParams().SetProxyServer("[::1]");
  http.ProxyParams().SetProxyPort(proxy.Port());
  EXPECT_EQ(http.FetchText("http://[2001:db8::1]:8080/x"), "via proxy");
  EXPECT_EQ(proxy.Received().substr(0, proxy.Received().find("\r\n")),
            "GET http://[2001:db8::1]:8080/x HTTP/1.1");
  EXPECT_NE(proxy.Received().find("\r\nHost: [2001:db8::1]:8080\r\n"), std::string::npos);
}

TEST(HTTPOverIPv6, ConnectTargetInBrackets) {
  // The scripted proxy speaks no TLS: the tunnel's handshake fails after
  // the CONNECT exchange, which is what is checked here.
  ScriptedPeer proxy({ReadUntil(kEndOfHead), Send("HTTP/1.1 200 OK\r\n\r\n"), Stall(200)}, 5000,
                     "::1");
  TIdSSLIOHandlerSocket tls;
  TIdHTTP http;
  http.ProxyParams().SetProxyServer("[::1]");
  http.ProxyParams().SetProxyPort(proxy.Port());
  http.SetIOHandler(&tls);
  EXPECT_THROW(http.FetchText("https://[::1]/x"), EIdException);
  EXPECT_EQ(proxy.Received(),
            "CONNECT [::1]:443 HTTP/1.1\r\nPragma: no-cache\r\n"
            "Proxy-Connection: keep-alive\r\nHost: [::1]:443\r\n"
            "Accept: text/html, */*\r\n" +
                std::string(kUserAgent) + "\r\n");
  http.SetIOHandler(nullptr);
}

}  // namespace
