// linkgrab-cli over IPv6: nginx on [::1], -4 and -6, and a name of both
// families where only one of them listens.
#include <gtest/gtest.h>

#include <netdb.h>
#include <sys/socket.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/cli/CliRun.h"
#include "tests/app/CliRunner.h"
#include "tests/support/NginxServer.h"

namespace {

constexpr const char* kDualName = "linkgrab-dual.test";

// True when the hosts file of the test namespace (scripts/test) gives the
// name both loopback addresses.
bool ResolvesToBothFamilies(const char* AName) {
  // Only the socket type is set; the zeroed family is AF_UNSPEC, so addresses of both families are
  // returned.
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(AName, nullptr, &hints, &list) != 0) return false;
  bool v4 = false;
  bool v6 = false;
  for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    v4 = v4 || ai->ai_family == AF_INET;
    v6 = v6 || ai->ai_family == AF_INET6;
  }
  freeaddrinfo(list);
  // True only when the list holds at least one address of each family; a lookup failure gives
  // false.
  return v4 && v6;
}

class CliOverIPv6 : public testing::Test {
 protected:
  // The page is written before any test configures or starts nginx, so each test can still choose
  // ListenOnIPv6 before Start.
  void SetUp() override { nginx.WriteFile("index.html", "<a href=\"http://six.example/\">6</a>"); }
  std::string Url(const std::string& AHost) const {
    return "http://" + AHost + ":" + std::to_string(nginx.Port()) + "/index.html";
  }

  NginxServer nginx;
};

TEST_F(CliOverIPv6, FetchesFromABracketedAddress) {
  nginx.ListenOnIPv6();
  ASSERT_TRUE(nginx.Start()) << nginx.Error();
  const CliResult r = RunCli({"-v", Url("[::1]")});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, "http://six.example/\n");
  // With -v the status lines go to stderr, and the literal ::1 is connected to without a name
  // lookup.
  EXPECT_TRUE(r.Err.starts_with("Connecting to ::1.\nConnected.\n")) << r.Err;
  // Over IPv4 only, the address has no family to use.
  const CliResult v4 = RunCli({"-4", Url("[::1]")});
  EXPECT_EQ(v4.Status, 2);
  // Under -4 a bracketed IPv6 literal fails as an unresolved host, with status 2.
  EXPECT_EQ(v4.Err, "linkgrab-cli: " + Url("[::1]") + ": Socket Error # 11001 Host not found.\n");
}

struct DualCase {
  bool IPv6Listens;
  std::vector<std::string> Flags;
  int Status;
  std::string Connecting;  // the status lines after "Resolving hostname ..."
};

TEST_F(CliOverIPv6, ANameOfBothFamiliesReachesTheOneThatListens) {
  if (!ResolvesToBothFamilies(kDualName)) {
    GTEST_SKIP() << kDualName << " does not resolve to ::1 and 127.0.0.1 (run by scripts/test)";
  }
  const std::string v6First = "Connecting to ::1.\n";
  const std::vector<DualCase> cases = {
      {false, {}, 0, v6First + "Connecting to 127.0.0.1.\nConnected.\n"},
      {false, {"-4"}, 0, "Connecting to 127.0.0.1.\nConnected.\n"},
      {false, {"--ipv6"}, 2, v6First},
      {true, {}, 0, v6First + "Connected.\n"},
      {true, {"-6"}, 0, v6First + "Connected.\n"},
  };
  for (const DualCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Flags) + (c.IPv6Listens ? " both listen" : ""));
    // A new server is started for each case, because whether it listens on IPv6 differs from case
    // to case.
    NginxServer server;
    server.WriteFile("index.html", "<a href=\"http://six.example/\">6</a>");
    if (c.IPv6Listens) server.ListenOnIPv6();
    ASSERT_TRUE(server.Start()) << server.Error();
    std::vector<std::string> args = c.Flags;
    args.push_back("-v");
    const std::string url =
        "http://" + std::string(kDualName) + ":" + std::to_string(server.Port()) + "/index.html";
    args.push_back(url);
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.Status, c.Status) << r.Err;
    EXPECT_TRUE(
        r.Err.starts_with("Resolving hostname " + std::string(kDualName) + ".\n" + c.Connecting))
        << r.Err;
    if (c.Status == 0) {
      EXPECT_EQ(r.Out, "http://six.example/\n");
    } else {
      // A failed case must also report the refused connection for the URL.
      EXPECT_NE(r.Err.find(url + ": Socket Error # 10061 Connection refused.\n"), std::string::npos)
          << r.Err;
    }
  }
}

}  // namespace
