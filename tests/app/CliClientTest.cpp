// How linkgrab-cli sets up its client from the options, without network.
#include <gtest/gtest.h>

#include "app/cli/CliClient.h"
#include "http/IdHTTP.h"
#include "tcp/IdSocks.h"
#include "tests/app/DialogClientSettingsCheck.h"
#include "tls/IdSSLOpenSSL.h"

namespace {

// Fails the test, showing the parser's error, unless the arguments parse into a run; the options
// are returned in either case.
TCliOptions Parsed(const std::vector<std::string>& AArgs) {
  const TCliParseResult result = ParseCommandLine(AArgs);
  EXPECT_EQ(result.Action, caRun) << result.Error;
  return result.Options;
}

// With only a URL, the settings are the dialog's and every time limit is 0.
TEST(CliClient, DefaultsMatchTheDialog) {
  TCliClient client(Parsed({"http://a/"}));
  TIdHTTP& http = client.Http();
  ExpectDialogClientSettings(http);
  EXPECT_EQ(http.ReadTimeout, 0);
  EXPECT_EQ(http.TotalTimeout, 0);
  EXPECT_EQ(http.Request().AcceptEncoding, "");
  // Plain http without SOCKS: the client makes its own plain transport.
  EXPECT_EQ(client.Transport(), nullptr);
}

// Every option given at once, to see each one land in its field.
TEST(CliClient, OptionsReachTheClient) {
  TCliClient client(Parsed({"-L",
                            "--max-redirs",
                            "4",
                            "-u",
                            "bob:pw",
                            "-x",
                            "proxy:3128",
                            "--proxy-user",
                            "p:q",
                            "--connect-timeout",
                            "1.5",
                            "--read-timeout",
                            "0.25",
                            "--http1.0",
                            "--max-time",
                            "2.5",
                            "--compressed",
                            "-A",
                            "agent/1",
                            "-H",
                            "Accept: text/plain",
                            "-H",
                            "Referer: http://r/",
                            "-H",
                            "X-Extra: 1",
                            "-H",
                            "X-Empty:",
                            "http://a/"}));
  TIdHTTP& http = client.Http();
  EXPECT_TRUE(http.HandleRedirects);
  EXPECT_EQ(http.RedirectMaximum, 4);
  // -u bob:pw is split at the colon into user name and password, as --proxy-user p:q is.
  EXPECT_EQ(http.Request().Username, "bob");
  EXPECT_EQ(http.Request().Password, "pw");
  // Credentials answer a challenge; they are not sent up front.
  EXPECT_TRUE(http.HTTPOptions.Contains(hoInProcessAuth));
  EXPECT_FALSE(http.Request().BasicAuthentication);
  EXPECT_EQ(http.ProxyParams().ProxyServer(), "proxy");
  EXPECT_EQ(http.ProxyParams().ProxyPort(), 3128);
  EXPECT_EQ(http.ProxyParams().ProxyUsername, "p");
  EXPECT_EQ(http.ProxyParams().ProxyPassword, "q");
  // Seconds given on the command line become milliseconds: 1.5 gives 1500, 0.25 gives 250 and 2.5
  // gives 2500.
  EXPECT_EQ(http.ConnectTimeout, 1500);
  EXPECT_EQ(http.ReadTimeout, 250);
  EXPECT_EQ(http.ProtocolVersion, pv1_0);
  EXPECT_EQ(http.TotalTimeout, 2500);
  EXPECT_EQ(http.Request().AcceptEncoding, "gzip, deflate");
  EXPECT_EQ(http.Request().UserAgent, "agent/1");
  // Accept and Referer given with -H fill their own request fields instead of the custom headers.
  EXPECT_EQ(http.Request().Accept, "text/plain");
  EXPECT_EQ(http.Request().Referer, "http://r/");
  // Other lines go out as they stand; an empty one of them says nothing.
  EXPECT_EQ(http.Request().CustomHeaders().Text(), "X-Extra: 1\r\n");
}

// TLS is needed when any URL uses https, whatever the case of the scheme, or with -L, since a
// redirect may lead to https; SOCKS over plain http needs none.
TEST(CliClient, TlsHandlerWhereHttpsMayComeUp) {
  struct Case {
    std::vector<std::string> Args;
    bool Tls;
  };
  const Case cases[] = {
      {{"http://a/"}, false},
      {{"http://a/", "HTTPS://b/"}, true},
      {{"https://a/"}, true},
      {{"-L", "http://a/"}, true},
      {{"--socks5", "h:1080", "http://a/"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Args));
    const TCliOptions options = Parsed(c.Args);
    EXPECT_EQ(NeedsTls(options), c.Tls);
    TCliClient client(options);
    EXPECT_EQ(client.Tls() != nullptr, c.Tls);
    // An I/O handler is installed for TLS or for a SOCKS transport; otherwise the client uses its
    // own plain one.
    EXPECT_EQ(client.Http().IOHandler() != nullptr, c.Tls || options.Socks != csNone);
  }
}

// --cacert sets the root certificates of a client-mode handler that is also the connection's I/O
// handler, with no verify flags set.
TEST(CliClient, TlsHandlerTrustsTheGivenRootsAsAClient) {
  TCliClient client(Parsed({"--cacert", "/etc/roots.pem", "https://a/"}));
  ASSERT_NE(client.Tls(), nullptr);
  EXPECT_EQ(client.Http().IOHandler(), client.Tls());
  const TIdSSLOptions& options = *client.Tls()->SSLOptions();
  EXPECT_EQ(options.RootCertFile, "/etc/roots.pem");
  EXPECT_EQ(options.Mode, sslmClient);
  EXPECT_TRUE(options.VerifyMode.Empty());
}

// SOCKS host and port come from "s:1081"; a SOCKS4 or 4a user is an ID without a password or
// authentication, while a SOCKS5 "u:p" is split and selects user name and password authentication.
TEST(CliClient, SocksSettingsGoToTheTransport) {
  struct Case {
    std::vector<std::string> Args;
    TSocksVersion Version;
    TSocksAuthentication Authentication;
    const char* User;
    const char* Password;
  };
  const Case cases[] = {
      {{"--socks4", "s:1081", "http://a/"}, svSocks4, saNoAuthentication, "", ""},
      {{"--socks4a", "s:1081", "--socks-user", "id", "https://a/"},
       svSocks4A,
       saNoAuthentication,
       "id",
       ""},
      {{"--socks5", "s:1081", "--socks-user", "u:p", "http://a/"},
       svSocks5,
       saUsernamePassword,
       "u",
       "p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Args));
    TCliClient client(Parsed(c.Args));
    // A transport is made for every SOCKS version, over http and https alike.
    ASSERT_NE(client.Transport(), nullptr);
    const TIdSocksInfo& socks = *client.Transport()->SocksInfo();
    EXPECT_EQ(socks.Version, c.Version);
    EXPECT_EQ(socks.Host, "s");
    EXPECT_EQ(socks.Port, 1081);
    EXPECT_EQ(socks.Authentication, c.Authentication);
    EXPECT_EQ(socks.Username, c.User);
    EXPECT_EQ(socks.Password, c.Password);
  }
}

}  // namespace
