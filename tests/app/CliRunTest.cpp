// linkgrab-cli against real peers: nginx for HTTP and HTTPS, tinyproxy for
// proxies and CONNECT, dante for SOCKS, scripted peers for exact bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/CliMessages.h"
#include "app/cli/CliRun.h"
#include "tests/app/CliRunner.h"
#include "tests/support/DanteServer.h"
#include "tests/support/NginxServer.h"
#include "tests/support/ScriptedPeer.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TinyproxyServer.h"
#include "tls/IdSSLExceptions.h"

namespace {

constexpr const char* Page =
    "<html><body><a href=\"http://one.example/a?x=1\">one</a>\n"
    "<a href='http://two.example/b'>two</a> https://not.found/ ttp://three.example.\n"
    "</body></html>\n";
constexpr const char* PageLinks =
    "http://one.example/a?x=1\nhttp://two.example/b\nttp://three.example.\n";

class CliAgainstNginx : public testing::Test {
 protected:
  void SetUp() override {
    nginx.WriteFile("index.html", Page);
    nginx.WriteFile("second.html", "<a href=\"http://second.example/\">2</a>");
    nginx.WriteFile("empty.html", "");
    // /moved redirects once to the page, /loop redirects to itself without end, and everything
    // under /private/ asks for basic authentication.
    nginx.AddLocations(
        "location = /moved { return 302 /index.html; }\n"
        "location = /loop { return 301 /loop; }\n"
        "location /private/ { auth_basic \"linkgrab\"; auth_basic_user_file " +
        nginx.PasswordFile() + "; }\n");
    nginx.WriteFile("private/index.html", Page);
    // The password holds a colon; the successful -u "alice:wonder:land" below shows the user name
    // ends at the first colon.
    ASSERT_TRUE(nginx.AddPasswordUser("alice", "wonder:land"));
  }
  // A server that cannot start fails the test through ADD_FAILURE and callers return at once; the
  // proxy servers below skip instead.
  bool Start() {
    if (nginx.Start()) return true;
    ADD_FAILURE() << nginx.Error();
    return false;
  }

  NginxServer nginx;
};

TEST_F(CliAgainstNginx, PrintsTheLinksOfEachUrlOverOneConnection) {
  if (!Start()) return;
  // empty.html has no links and adds nothing to the output, yet it is still fetched and logged.
  const CliResult r =
      RunCli({nginx.Url("/index.html"), nginx.Url("/empty.html"), nginx.Url("/second.html")});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, std::string(PageLinks) + "http://second.example/\n");
  EXPECT_EQ(r.Err, "");
  // Each logged request names its connection; equal entries for all three show they shared one
  // connection.
  ASSERT_TRUE(nginx.WaitAccessLog(3));
  const std::vector<std::string> connections = nginx.LoggedConnections();
  ASSERT_EQ(connections.size(), 3u);
  EXPECT_EQ(connections[0], connections[1]);
  EXPECT_EQ(connections[1], connections[2]);
}

TEST_F(CliAgainstNginx, ParallelWorkersEachKeepTheirConnection) {
  if (!Start()) return;
  // At most two workers run at once, yet the output is still expected in argument order.
  std::vector<std::string> args = {"-Z", "--parallel-max", "2", "--read-timeout", "5"};
  std::string expected;
  for (int i = 0; i < 6; ++i) {
    args.push_back(nginx.Url(i % 2 == 0 ? "/index.html" : "/second.html"));
    expected += i % 2 == 0 ? PageLinks : "http://second.example/\n";
  }
  const CliResult r = RunCli(args);
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, expected);
  ASSERT_TRUE(nginx.WaitAccessLog(6));
  std::vector<std::string> connections = nginx.LoggedConnections();
  std::sort(connections.begin(), connections.end());
  connections.erase(std::unique(connections.begin(), connections.end()), connections.end());
  // Six requests over at most two distinct connections means each worker reused its own.
  EXPECT_LE(connections.size(), 2u);
}

TEST_F(CliAgainstNginx, Http10StillReusesTheConnectionByKeepAlive) {
  if (!Start()) return;
  const CliResult r = RunCli({"--http1.0", nginx.Url("/index.html"), nginx.Url("/index.html")});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, std::string(PageLinks) + PageLinks);
  ASSERT_TRUE(nginx.WaitAccessLog(2));
  const std::vector<std::string> connections = nginx.LoggedConnections();
  ASSERT_EQ(connections.size(), 2u);
  EXPECT_EQ(connections[0], connections[1]);
}

TEST_F(CliAgainstNginx, SavesALargeBodyExactly) {
  // Reproducible pseudo-random bytes: a fixed seed, a linear congruential step, and the top byte
  // of the state for each char.
  std::string body(6 * 1024 * 1024 + 123, '\0');
  uint32_t state = 12345;
  for (char& c : body) {
    state = state * 1103515245u + 12345u;
    c = char(state >> 24);
  }
  nginx.WriteFile("large.bin", body);
  if (!Start()) return;
  const std::string file = nginx.Dir() + "/saved.bin";
  const CliResult r = RunCli({"-o", file, nginx.Url("/large.bin")});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, "");
  const std::string saved = ReadWholeFile(file);
  EXPECT_EQ(saved.size(), body.size());
  // EXPECT_TRUE rather than EXPECT_EQ keeps a mismatch from printing both strings of over 6 MiB.
  EXPECT_TRUE(saved == body);

  // --output=- sends the body itself to standard output in place of its links.
  const CliResult toStdout = RunCli({"--output=-", nginx.Url("/index.html")});
  EXPECT_EQ(toStdout.Status, 0) << toStdout.Err;
  EXPECT_EQ(toStdout.Out, Page);
}

TEST_F(CliAgainstNginx, RedirectsAreFollowedOnlyWhenAsked) {
  if (!Start()) return;
  // Without -L a redirect counts as an HTTP error: status 1, no output, and nginx's own reason
  // text in the message.
  const CliResult refused = RunCli({nginx.Url("/moved")});
  EXPECT_EQ(refused.Status, 1);
  EXPECT_EQ(refused.Out, "");
  EXPECT_EQ(refused.Err,
            "linkgrab-cli: " + nginx.Url("/moved") + ": HTTP/1.1 302 Moved Temporarily\n");

  const CliResult followed = RunCli({"-L", nginx.Url("/moved")});
  EXPECT_EQ(followed.Status, 0) << followed.Err;
  EXPECT_EQ(followed.Out, PageLinks);

  // A redirect beyond the limit is the HTTP answer that ends the request.
  const CliResult loop = RunCli({"-L", "--max-redirs", "3", nginx.Url("/loop")});
  EXPECT_EQ(loop.Status, 1);
  EXPECT_EQ(loop.Out, "");
  EXPECT_EQ(loop.Err, "linkgrab-cli: " + nginx.Url("/loop") + ": HTTP/1.1 301 Moved Permanently\n");
  EXPECT_TRUE(nginx.WaitAccessLog(2 + 3));
}

TEST_F(CliAgainstNginx, CredentialsAnswerTheChallenge) {
  if (!Start()) return;
  const std::string url = nginx.Url("/private/index.html");
  const CliResult without = RunCli({url});
  // A missing and a wrong password both end in 401 with status 1; only the right one lets the page
  // through.
  EXPECT_EQ(without.Status, 1);
  EXPECT_EQ(without.Err, "linkgrab-cli: " + url + ": HTTP/1.1 401 Unauthorized\n");

  const CliResult wrong = RunCli({"-u", "alice:wrong", url});
  EXPECT_EQ(wrong.Status, 1);
  EXPECT_EQ(wrong.Err, "linkgrab-cli: " + url + ": HTTP/1.1 401 Unauthorized\n");

  const CliResult with = RunCli({"-u", "alice:wonder:land", nginx.Url("/private/index.html")});
  EXPECT_EQ(with.Status, 0) << with.Err;
  EXPECT_EQ(with.Out, PageLinks);
}

TEST_F(CliAgainstNginx, ErrorsGiveTheirExitStatusAndMessage) {
  if (!Start()) return;
  // A free loopback port with no listener, so connecting to it is refused.
  const int closedPort = PeerProcess::FreeLoopbackPort();
  const std::string closed = "127.0.0.1:" + std::to_string(closedPort);
  struct Case {
    std::vector<std::string> Args;
    int Status;
    std::string Err;
  };
  // Status 1 marks an HTTP error, 2 a failure without a usable answer or a local one such as an
  // unwritable -o path, and 64 a bad command line.
  const std::vector<Case> cases = {
      {{nginx.Url("/missing.html")},
       1,
       "linkgrab-cli: " + nginx.Url("/missing.html") + ": HTTP/1.1 404 Not Found\n"},
      {{"http://" + closed + "/"},
       2,
       "linkgrab-cli: http://" + closed + "/: Socket Error # 10061 Connection refused.\n"},
      // Without a scheme the URL is http, as curl takes it.
      {{closed + "/page"},
       2,
       "linkgrab-cli: " + closed + "/page: Socket Error # 10061 Connection refused.\n"},
      {{"http://nonexistent.invalid/"},
       2,
       "linkgrab-cli: http://nonexistent.invalid/: Socket Error # 11001 Host not found.\n"},
      // The client speaks no ftp and says nothing about it: the line does.
      {{"ftp://" + closed + "/"},
       2,
       "linkgrab-cli: ftp://" + closed +
           "/: unsupported scheme \"ftp\" (only http and https are spoken)\n"},
      {{"-o", nginx.Dir() + "/no/such/dir/file", nginx.Url("/index.html")}, 2, ""},
      // Silent: no message, the status stays; -S brings the message back.
      {{"-s", nginx.Url("/missing.html")}, 1, "-"},
      {{"-sS", nginx.Url("/missing.html")},
       1,
       "linkgrab-cli: " + nginx.Url("/missing.html") + ": HTTP/1.1 404 Not Found\n"},
      {{"--bogus", nginx.Url("/")},
       64,
       "linkgrab-cli: unknown option --bogus\nTry 'linkgrab-cli --help'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Args));
    const CliResult r = RunCli(c.Args);
    EXPECT_EQ(r.Status, c.Status);
    EXPECT_EQ(r.Out, "");
    // In Err, "-" means stderr must stay empty, and an empty string means any message will do, as
    // for the -o case whose text is not fixed here.
    if (c.Err == "-") {
      EXPECT_EQ(r.Err, "");
    } else if (!c.Err.empty()) {
      EXPECT_EQ(r.Err, c.Err);
    } else {
      EXPECT_NE(r.Err, "");
    }
  }
}

TEST_F(CliAgainstNginx, LaterUrlsAreFetchedAfterAFailureAndTheFirstFailureCounts) {
  if (!Start()) return;
  const CliResult r = RunCli(
      {nginx.Url("/missing.html"), "http://nonexistent.invalid/", nginx.Url("/second.html")});
  // The 404 gives 1 and the unknown host 2; the run returns 1, the first failure's status, and the
  // third URL is still fetched.
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out, "http://second.example/\n");
  EXPECT_EQ(r.Err, "linkgrab-cli: " + nginx.Url("/missing.html") +
                       ": HTTP/1.1 404 Not Found\n"
                       "linkgrab-cli: http://nonexistent.invalid/: Socket Error # 11001 Host not "
                       "found.\n");
}

TEST_F(CliAgainstNginx, VerboseReportsStatusAndProgress) {
  if (!Start()) return;
  // localhost gives -v a name to resolve; the expected lines show it resolving to 127.0.0.1.
  const std::string url = "http://localhost:" + std::to_string(nginx.Port()) + "/index.html";
  const CliResult r = RunCli({"-v", url});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, PageLinks);
  EXPECT_TRUE(
      r.Err.starts_with("Resolving hostname localhost.\n"
                        "Connecting to 127.0.0.1.\n"
                        "Connected.\n"))
      << r.Err;
  // The byte counts in the progress lines equal the size of the page nginx serves.
  const std::string size = std::to_string(std::string_view(Page).size());
  EXPECT_NE(r.Err.find("Receiving " + size + " bytes\nReceived " + size + " bytes in all\n"),
            std::string::npos)
      << r.Err;
}

TEST_F(CliAgainstNginx, GoesThroughAnHttpProxy) {
  if (!Start()) return;
  TinyproxyServer proxy;
  // tinyproxy asks for these credentials; without --proxy-user, its 407 ends the request with
  // status 1.
  proxy.SetBasicAuth("pu", "pp");
  if (!proxy.Start()) GTEST_SKIP() << proxy.Error();
  const std::string where = "127.0.0.1:" + std::to_string(proxy.Port());

  const CliResult with = RunCli({"-x", where, "--proxy-user", "pu:pp", nginx.Url("/index.html")});
  EXPECT_EQ(with.Status, 0) << with.Err;
  EXPECT_EQ(with.Out, PageLinks);

  const CliResult without = RunCli({"-x", where, nginx.Url("/index.html")});
  EXPECT_EQ(without.Status, 1);
  // Only the start and the 407 are checked, since the rest of the status line is the proxy's.
  EXPECT_TRUE(without.Err.starts_with("linkgrab-cli: " + nginx.Url("/index.html") + ": HTTP/1."))
      << without.Err;
  EXPECT_NE(without.Err.find(" 407 "), std::string::npos) << without.Err;
}

// Each server below is made only after nginx listens: a port picked for a
// server that is not listening yet may be handed out again.
TEST_F(CliAgainstNginx, GoesThroughSocks) {
  if (!Start()) return;
  DanteServer dante;
  if (!dante.Started()) GTEST_SKIP() << dante.Error();
  const std::string where = "127.0.0.1:" + std::to_string(dante.Port());
  // Both SOCKS versions go through the same dante instance to the same page.
  for (const char* option : {"--socks4", "--socks5"}) {
    SCOPED_TRACE(option);
    const CliResult r = RunCli({option, where, nginx.Url("/index.html")});
    EXPECT_EQ(r.Status, 0) << r.Err << dante.Log();
    EXPECT_EQ(r.Out, PageLinks);
  }
}

// The same exchange whether the proxy is named by the options or by the
// environment (which names the user in the URL).
TEST(CliSocks, Socks5SendsTheUserAndPassword) {
  for (const bool fromEnvironment : {false, true}) {
    SCOPED_TRACE(fromEnvironment ? "all_proxy" : "--socks5");
    const std::string body = "http://via.socks/";
    // The read sizes match the slices checked below: 3 for the greeting, 3 + 3 + 4 = 10 for the
    // message that carries "bob" and "pass", and 7 + 11 = 18 for the connect request, 11 being the
    // length of "example.org"; the answer's Content-Length 17 is the size of body.
    ScriptedPeer peer(
        {ReadBytes(3), Send(std::string("\x05\x02", 2)), ReadBytes(3 + 3 + 4),
         Send(std::string("\x01\x00", 2)), ReadBytes(7 + 11),
         Send(std::string("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x50", 10)), ReadUntil("\r\n\r\n"),
         Send("HTTP/1.1 200 OK\r\nContent-Length: 17\r\nConnection: close\r\n\r\n" + body),
         Close()});
    const std::string proxy = "127.0.0.1:" + std::to_string(peer.Port());
    std::ostringstream out;
    std::ostringstream err;
    // The environment form names the proxy by a URL that holds the user and password; both forms
    // must send the same bytes.
    const int status =
        fromEnvironment
            ? RunCommandLine({"http://example.org/"}, out, err, false,
                             {{"all_proxy", "socks5h://bob:pass@" + proxy}})
            : RunCommandLine({"--socks5", proxy, "--socks-user", "bob:pass", "http://example.org/"},
                             out, err);
    EXPECT_EQ(status, 0) << err.str() << peer.Error();
    EXPECT_EQ(out.str(), "http://via.socks/\n");
    ASSERT_TRUE(peer.Succeeded()) << peer.Error();
    const std::string received = peer.Received();
    // The slices follow on: 3 bytes from 0, then 10 from 3, then 18 from 13, and the HTTP request
    // from 31 = 13 + 18; the target goes to the proxy as the name example.org.
    EXPECT_EQ(received.substr(0, 3), std::string("\x05\x01\x02", 3));
    EXPECT_EQ(received.substr(3, 10), std::string("\x01\x03"
                                                  "bob"
                                                  "\x04"
                                                  "pass",
                                                  10));
    EXPECT_EQ(received.substr(13, 18), std::string("\x05\x01\x00\x03\x0b"
                                                   "example.org"
                                                   "\x00\x50",
                                                   18));
    EXPECT_TRUE(received.substr(31).starts_with("GET / HTTP/1.1\r\n"));
  }
}

class CliOverTls : public CliAgainstNginx {
 protected:
  void SetUp() override {
    // The base SetUp runs first so the pages exist; GTEST_SKIP here skips the test when the test
    // certificates are unavailable.
    CliAgainstNginx::SetUp();
    const TestCertificates& certs = TestCertificates::Get();
    if (!certs.Ok()) GTEST_SKIP() << certs.Error();
    nginx.EnableTls(certs.ServerCertFile(), certs.ServerKeyFile());
    // /to-tls redirects from the plain port to the TLS port, for the redirect test.
    nginx.AddLocations("location = /to-tls { return 302 " + TlsUrl("/index.html") + "; }\n");
    CaFile = certs.CaFile();
  }
  std::string TlsUrl(const std::string& APath) const {
    return "https://127.0.0.1:" + std::to_string(nginx.TlsPort()) + APath;
  }
  std::string CaFile;
};

TEST_F(CliOverTls, HttpsWorksWithTheTrustedRoot) {
  if (!Start()) return;
  // Plain and TLS URLs are mixed in one run, and each must give its links in order.
  const CliResult r = RunCli({"--cacert", CaFile, TlsUrl("/index.html"), nginx.Url("/second.html"),
                              TlsUrl("/index.html")});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, std::string(PageLinks) + "http://second.example/\n" + PageLinks);
}

TEST_F(CliOverTls, ParallelWorkersEachSpeakTls) {
  if (!Start()) return;
  // Eight URLs over four workers, half of them over TLS, with output still in argument order.
  std::vector<std::string> args = {"-Z",   "--parallel-max", "4", "--cacert",
                                   CaFile, "--read-timeout", "5"};
  std::string expected;
  for (int i = 0; i < 8; ++i) {
    args.push_back(i % 2 == 0 ? TlsUrl("/index.html") : nginx.Url("/second.html"));
    expected += i % 2 == 0 ? PageLinks : "http://second.example/\n";
  }
  const CliResult r = RunCli(args);
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, expected);
}

TEST_F(CliOverTls, AFollowedRedirectMayLeadToHttps) {
  if (!Start()) return;
  const CliResult r = RunCli({"-L", "--cacert", CaFile, nginx.Url("/to-tls")});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, PageLinks);
}

TEST_F(CliOverTls, AnUntrustedServerIsRefused) {
  if (!Start()) return;
  // Without --cacert the test CA is not trusted, so the handshake fails: status 2 and the
  // verification reason in the message.
  const CliResult r = RunCli({TlsUrl("/index.html")});
  EXPECT_EQ(r.Status, 2);
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(r.Err, "linkgrab-cli: " + TlsUrl("/index.html") +
                       ": Error connecting with SSL. unable to get local issuer certificate\n");
}

// The handshake's reason follows the fixed text: the certificate check's
// verdict when there is one, else OpenSSL's account.
TEST(CliMessages, AFailedHandshakeSaysWhy) {
  // An empty reason leaves the fixed text alone; FailureLine returns the line without the newline
  // that the printed messages end with.
  const std::pair<const char*, const char*> cases[] = {
      {"error:0A000086:SSL routines::certificate verify failed (certificate has expired)",
       "Error connecting with SSL. certificate has expired"},
      {"error:0A000086:SSL routines::certificate verify failed (hostname mismatch)",
       "Error connecting with SSL. hostname mismatch"},
      {"error:0A00010B:SSL routines::wrong version number",
       "Error connecting with SSL. error:0A00010B:SSL routines::wrong version number"},
      {"", "Error connecting with SSL."},
  };
  for (const auto& [reason, text] : cases) {
    EIdOSSLConnectError error;
    error.SetReason(reason);
    EXPECT_EQ(FailureLine("https://a/", error), std::string("linkgrab-cli: https://a/: ") + text);
  }
}

TEST_F(CliOverTls, HttpsGoesThroughAProxyTunnel) {
  if (!Start()) return;
  TinyproxyServer proxy;
  // tinyproxy is told to allow CONNECT to nginx's TLS port, so the tunnel can be opened.
  proxy.AllowConnectPort(nginx.TlsPort());
  if (!proxy.Start()) GTEST_SKIP() << proxy.Error();
  const CliResult r = RunCli({"-x", "127.0.0.1:" + std::to_string(proxy.Port()), "--cacert", CaFile,
                              TlsUrl("/index.html")});
  EXPECT_EQ(r.Status, 0) << r.Err << proxy.Log();
  EXPECT_EQ(r.Out, PageLinks);
}

// The SOCKS negotiation goes to the proxy in plain bytes, then TLS runs
// with nginx behind it.
TEST_F(CliOverTls, HttpsGoesThroughSocks) {
  if (!Start()) return;
  DanteServer dante;
  if (!dante.Started()) GTEST_SKIP() << dante.Error();
  const std::string where = "127.0.0.1:" + std::to_string(dante.Port());
  for (const char* option : {"--socks4", "--socks5"}) {
    SCOPED_TRACE(option);
    const CliResult r = RunCli({option, where, "--cacert", CaFile, TlsUrl("/index.html")});
    EXPECT_EQ(r.Status, 0) << r.Err << dante.Log();
    EXPECT_EQ(r.Out, PageLinks);
  }
}

}  // namespace
