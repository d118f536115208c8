// The Happy Eyeballs race against loopback listeners on ::1 and 127.0.0.1:
// a family that stays silent, one that refuses, both answering, all failing
// or silent; and the order in which a handler tries a name's addresses.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tcp/ConnectRace.h"
#include "tcp/IdComponent.h"
#include "tcp/IdTCPClient.h"
#include "tests/support/ExpectError.h"
#include "tests/support/FdCount.h"
#include "tests/support/LoopbackListener.h"
#include "tests/tcp/TcpTestSupport.h"

namespace {

const TIdAddress kIPv6{Id_IPv6, "::1"};
const TIdAddress kIPv4{Id_IPv4, "127.0.0.1"};

// The socket address of the numeric AAddress (IPv6 when it holds ':') and
// APort, and its length.
socklen_t SocketAddressOf(const std::string& AAddress, int APort, sockaddr_storage& VStorage) {
  VStorage = {};
  if (AAddress.find(':') != std::string::npos) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&VStorage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(uint16_t(APort));
    inet_pton(AF_INET6, AAddress.c_str(), &in6->sin6_addr);
    return sizeof *in6;
  }
  auto* in4 = reinterpret_cast<sockaddr_in*>(&VStorage);
  in4->sin_family = AF_INET;
  in4->sin_port = htons(uint16_t(APort));
  inet_pton(AF_INET, AAddress.c_str(), &in4->sin_addr);
  return sizeof *in4;
}

// A client socket's connect to AAddress:APort: true when it completed
// within AMs.
bool ConnectsWithin(const std::string& AAddress, int APort, int AMs, int& VFd) {
  sockaddr_storage storage;
  const socklen_t length = SocketAddressOf(AAddress, APort, storage);
  VFd = socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (connect(VFd, reinterpret_cast<sockaddr*>(&storage), length) == 0) return true;
  pollfd fd{VFd, POLLOUT, 0};
  return poll(&fd, 1, AMs) == 1;
}

// A listener whose accept queue is full: the kernel drops further SYNs, so
// a connect to it neither completes nor fails, as one to a host that never
// answers.
class SilentListener {
 public:
  explicit SilentListener(const std::string& AAddress) : FListener(0, AAddress) {
    for (int i = 0; i < 8; ++i) {
      int fd = -1;
      const bool connected = ConnectsWithin(AAddress, Port(), 200, fd);
      FFillers.push_back(fd);
      if (!connected) return;
    }
    throw std::runtime_error("the full listener still completes connects");
  }
  ~SilentListener() {
    for (int fd : FFillers)
      close(fd);
  }
  int Port() const { return FListener.Port(); }

 private:
  LoopbackListener FListener;
  std::vector<int> FFillers;
};

// A port on AAddress that is bound but not listening: a connect to it is
// refused at once, and no other socket can take the port meanwhile.
class RefusingPort {
 public:
  explicit RefusingPort(const std::string& AAddress, int APort = 0) {
    sockaddr_storage storage;
    socklen_t length = SocketAddressOf(AAddress, APort, storage);
    const bool v6 = storage.ss_family == AF_INET6;
    FFd = socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (v6) setsockopt(FFd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (bind(FFd, reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
        getsockname(FFd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
      close(FFd);
      throw std::runtime_error("cannot bind " + AAddress);
    }
    FPort = v6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port)
               : ntohs(reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
  }
  ~RefusingPort() { close(FFd); }
  int Port() const { return FPort; }

 private:
  int FFd = -1;
  int FPort = 0;
};

class ConnectRaceTest : public ::testing::Test {
 protected:
  // Races the addresses, each to its own port; records the attempts.
  std::unique_ptr<TIdSocketHandle> Race(std::vector<TIdAddress> AAddresses,
                                        std::map<std::string, int> APorts, int ATimeout) {
    TConnectRace race(std::move(AAddresses), [&](const TIdAddress& AAddress) {
      auto handle = std::make_unique<TIdSocketHandle>();
      handle->SetIPVersion(AAddress.IPVersion);
      handle->OpenSocket();
      handle->AssignPeer(AAddress.IP, APorts.at(AAddress.IP));
      return handle;
    });
    race.OnAttempt = [&](const TIdAddress& AAddress) { Attempts.push_back(AAddress.IP); };
    Start = std::chrono::steady_clock::now();
    return race.Run(ATimeout, 125);
  }

  TIdComponent FStackHolder;
  std::vector<std::string> Attempts;
  std::chrono::steady_clock::time_point Start;
};

TEST_F(ConnectRaceTest, TheSecondFamilyWinsWhenTheFirstStaysSilent) {
  std::unique_ptr<SilentListener> silent;
  try {
    silent = std::make_unique<SilentListener>("::1");
  } catch (const std::runtime_error& e) {
    GTEST_SKIP() << e.what();
  }
  LoopbackListener answering(16, "127.0.0.1");
  const int fdsBefore = OpenFdCount();
  auto winner =
      Race({kIPv6, kIPv4}, {{"::1", silent->Port()}, {"127.0.0.1", answering.Port()}}, 5000);
  const int64_t ms = MsSince(Start);
  ASSERT_NE(winner, nullptr);
  EXPECT_EQ(winner->RemoteIP(), "127.0.0.1");
  EXPECT_EQ(winner->RemotePort(), answering.Port());
  EXPECT_EQ(Attempts, (std::vector<std::string>{"::1", "127.0.0.1"}));
  // The second attempt waits for the attempt delay, and not much longer.
  EXPECT_GE(ms, TConnectRace::AttemptDelayMs - 10);
  EXPECT_LT(ms, 2000);
  // Only the winner's socket is left open: the silent attempt is closed.
  EXPECT_EQ(OpenFdCount(), fdsBefore + 1);
}

TEST_F(ConnectRaceTest, ARefusedAttemptStartsTheNextAtOnce) {
  RefusingPort refusing("::1");
  LoopbackListener answering(16, "127.0.0.1");
  auto winner =
      Race({kIPv6, kIPv4}, {{"::1", refusing.Port()}, {"127.0.0.1", answering.Port()}}, 5000);
  ASSERT_NE(winner, nullptr);
  EXPECT_EQ(winner->RemoteIP(), "127.0.0.1");
  EXPECT_LT(MsSince(Start), TConnectRace::AttemptDelayMs);
}

TEST_F(ConnectRaceTest, TheFirstAddressWinsWhenBothAnswer) {
  LoopbackListener v6(16, "::1");
  LoopbackListener v4(16, "127.0.0.1");
  const int fdsBefore = OpenFdCount();
  auto winner = Race({kIPv6, kIPv4}, {{"::1", v6.Port()}, {"127.0.0.1", v4.Port()}}, WaitForever);
  ASSERT_NE(winner, nullptr);
  EXPECT_EQ(winner->RemoteIP(), "::1");
  EXPECT_EQ(winner->IP(), "::1");
  EXPECT_EQ(Attempts, std::vector<std::string>{"::1"});
  winner.reset();
  EXPECT_EQ(OpenFdCount(), fdsBefore);
}

TEST_F(ConnectRaceTest, WhenEveryAttemptFailsTheLastFailureIsRaised) {
  RefusingPort v6("::1");
  RefusingPort v4("127.0.0.1");
  const int fdsBefore = OpenFdCount();
  ExpectError<EIdSocketError>(
      [&] {
        Race({kIPv6, kIPv4}, {{"::1", v6.Port()}, {"127.0.0.1", v4.Port()}}, 5000);
      },
      "Socket Error # 10061\r\nConnection refused.");
  EXPECT_EQ(Attempts, (std::vector<std::string>{"::1", "127.0.0.1"}));
  EXPECT_EQ(OpenFdCount(), fdsBefore);
}

TEST_F(ConnectRaceTest, TheTimeLimitBoundsTheWholeRace) {
  std::unique_ptr<SilentListener> v6;
  std::unique_ptr<SilentListener> v4;
  try {
    v6 = std::make_unique<SilentListener>("::1");
    v4 = std::make_unique<SilentListener>("127.0.0.1");
  } catch (const std::runtime_error& e) {
    GTEST_SKIP() << e.what();
  }
  const int fdsBefore = OpenFdCount();
  auto winner = Race({kIPv6, kIPv4}, {{"::1", v6->Port()}, {"127.0.0.1", v4->Port()}}, 600);
  const int64_t ms = MsSince(Start);
  EXPECT_EQ(winner, nullptr);
  EXPECT_EQ(Attempts, (std::vector<std::string>{"::1", "127.0.0.1"}));
  EXPECT_GE(ms, 590);
  EXPECT_LT(ms, 2000);
  EXPECT_EQ(OpenFdCount(), fdsBefore);
}

}  // namespace

namespace {

// The client side: a name of both families where one of them listens. The
// names come from the test namespace's hosts file (scripts/test).
bool ResolvesToBothFamilies(const std::string& AName) {
  TIdComponent holder;
  try {
    const std::vector<TIdAddress> found = GlobalStack->HostToAddresses(AName, irAny);
    return std::find(found.begin(), found.end(), kIPv6) != found.end() &&
           std::find(found.begin(), found.end(), kIPv4) != found.end();
  } catch (const EIdSocketError&) {
    return false;
  }
}

const char kDualName[] = "linkgrab-dual.test";

struct DualCase {
  const char* Listening;  // the family that listens; the other refuses
  TIdIPResolve Resolve;
  std::vector<std::string> Texts;  // the status texts of the connect
};

TEST(ConnectToADualName, TriesIPv6FirstAndConnectsToTheFamilyThatListens) {
  if (!ResolvesToBothFamilies(kDualName)) {
    GTEST_SKIP() << kDualName << " does not resolve to ::1 and 127.0.0.1 (run by scripts/test)";
  }
  const std::string resolving = std::string("Resolving hostname ") + kDualName + ".";
  const DualCase cases[] = {
      {"127.0.0.1",
       irAny,
       {resolving, "Connecting to ::1.", "Connecting to 127.0.0.1.", "Connected."}},
      {"::1", irAny, {resolving, "Connecting to ::1.", "Connected."}},
      {"127.0.0.1", irIPv4, {resolving, "Connecting to 127.0.0.1.", "Connected."}},
      {"::1", irIPv6, {resolving, "Connecting to ::1.", "Connected."}},
  };
  for (const DualCase& c : cases) {
    SCOPED_TRACE(std::string(c.Listening) + " listens, resolve " + std::to_string(c.Resolve));
    const bool v6 = std::string(c.Listening) == "::1";
    LoopbackListener listener(16, c.Listening);
    std::unique_ptr<RefusingPort> other;
    try {
      other = std::make_unique<RefusingPort>(v6 ? "127.0.0.1" : "::1", listener.Port());
    } catch (const std::runtime_error&) {
      GTEST_SKIP() << "the other family's port is taken";
    }
    TIdTCPClient client;
    StatusLog log;
    client.OnStatus = log.Handler();
    client.SetHost(kDualName);
    client.SetPort(listener.Port());
    client.IPResolve = c.Resolve;
    client.EstablishConnection(5000);
    EXPECT_EQ(log.Texts, c.Texts);
    EXPECT_EQ(client.SocketHandler()->SocketBinding()->RemoteIP(), c.Listening);
    EXPECT_EQ(client.SocketHandler()->SocketBinding()->IPVersion(), v6 ? Id_IPv6 : Id_IPv4);
    client.CloseConnection();
  }
}

TEST(ConnectToAnIPv6Literal, NeedsNoLookupWithOrWithoutBrackets) {
  LoopbackListener listener(16, "::1");
  for (const char* host : {"::1", "[::1]"}) {
    SCOPED_TRACE(host);
    TIdTCPClient client;
    StatusLog log;
    client.OnStatus = log.Handler();
    client.SetHost(host);
    client.SetPort(listener.Port());
    client.EstablishConnection();
    EXPECT_EQ(log.Texts, (std::vector<std::string>{"Connecting to ::1.", "Connected."}));
    EXPECT_EQ(client.SocketHandler()->SocketBinding()->IP(), "::1");
    client.CloseConnection();
  }
  // A family that the client may not use has no address to try.
  TIdTCPClient client;
  client.SetHost("::1");
  client.SetPort(listener.Port());
  client.IPResolve = irIPv4;
  ExpectError<EIdSocketError>([&] { client.EstablishConnection(); },
                              "Socket Error # 11001\r\nHost not found.");
}

}  // namespace
