// Connecting: status texts, refusals, the connect time limit, Nagle, and
// descriptors over many connects.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "tcp/IdAntiFreezeBase.h"
#include "tests/support/ExpectError.h"
#include "tests/support/FdCount.h"
#include "tests/support/LoopbackListener.h"
#include "tests/support/PeerProcess.h"
#include "tests/tcp/TcpTestSupport.h"

namespace {

// Counts the process's threads as the entries of /proc/self/task, skipping "." and "..", so a test
// can check that a connect with a time limit leaves no extra thread running.
int ThreadCount() {
  DIR* dir = opendir("/proc/self/task");
  int count = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count;
}

// Builds an IPv4 loopback address for APort, with address and port put in network byte order as
// connect() expects.
sockaddr_in Loopback(int APort) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(uint16_t(APort));
  return addr;
}

// A loopback listener with backlog 0 whose accept queue has been filled
// with connections that are never accepted: a further connect gets no
// answer to its SYN and stays pending.
class FullListener {
 public:
  // Opens non-blocking connects one at a time until one is still not writable after 200 ms,
  // meaning its handshake got no answer. It stops after 16 tries, and Full() reports whether that
  // point was reached. Every descriptor is kept, the pending last one included, so the queue stays
  // full until destruction.
  FullListener() : FListener(0) {
    sockaddr_in addr = Loopback(FListener.Port());
    for (int i = 0; i < 16 && !FFull; ++i) {
      int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      FFillers.push_back(fd);
      // The result is ignored: a non-blocking connect normally returns -1 with EINPROGRESS, and
      // the poll below decides whether it completed.
      connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
      pollfd p{fd, POLLOUT, 0};
      // A return of 0 is a time-out with no POLLOUT: this connect did not complete, so the queue
      // is full and the loop ends.
      FFull = poll(&p, 1, 200) == 0;
    }
  }
  // Closes only the fillers; the listener is closed afterwards by its own member destructor.
  ~FullListener() {
    for (int fd : FFillers)
      close(fd);
  }
  int Port() const { return FListener.Port(); }
  bool Full() const { return FFull; }

 private:
  LoopbackListener FListener;
  bool FFull = false;
  std::vector<int> FFillers;
};

// The peer stalls for 2000 ms so the connection stays open while the checks run. A numeric address
// produces no resolving status.
TEST(TCPClient, ReportsConnectingAndConnectedForAnAddress) {
  ScriptedPeer peer({Stall(2000)});
  TIdTCPClient client;
  StatusLog log;
  client.OnStatus = log.Handler();
  int connected = 0;
  client.OnConnected = [&](TObject* ASender) {
    EXPECT_EQ(ASender, &client);
    ++connected;
  };
  client.SetHost("127.0.0.1");
  client.SetPort(peer.Port());
  client.EstablishConnection();
  EXPECT_EQ(log.Texts, (std::vector<std::string>{"Connecting to 127.0.0.1.", "Connected."}));
  EXPECT_EQ(connected, 1);
  EXPECT_TRUE(client.IsConnected());
  // Without SetIOHandler the client makes and owns its own handler. After CloseConnection that
  // handler is gone, so IOHandler() returns null.
  EXPECT_TRUE(client.OwnsIOHandler());
  ASSERT_NE(client.SocketHandler(), nullptr);
  EXPECT_EQ(client.SocketHandler()->SocketBinding()->RemotePort(), peer.Port());
  // A nonzero local port shows the binding read back the ephemeral port chosen at connect time.
  EXPECT_GT(client.SocketHandler()->SocketBinding()->Port(), 0);

  client.CloseConnection();
  EXPECT_EQ(log.Texts.back(), "Disconnected.");
  EXPECT_EQ(log.Texts[log.Texts.size() - 2], "Disconnecting.");
  EXPECT_EQ(client.IOHandler(), nullptr);
}

// A name rather than an address adds a resolving status before the connect, and the name is
// reported with its case as given.
TEST(TCPClient, ReportsResolvingForAName) {
  ScriptedPeer peer({Stall(2000)});
  TIdTCPClient client;
  StatusLog log;
  client.OnStatus = log.Handler();
  client.SetHost("LocalHost");
  client.SetPort(peer.Port());
  client.EstablishConnection();
  EXPECT_EQ(log.Texts, (std::vector<std::string>{"Resolving hostname LocalHost.",
                                                 "Connecting to 127.0.0.1.", "Connected."}));
}

TEST(TCPClient, SecondConnectRaisesAndKeepsTheConnection) {
  ScriptedPeer peer({Send("still here\n"), Stall(2000)});
  auto client = ConnectedClient(peer.Port());
  // The second call throws. The line the peer sent can still be read afterwards, so the first
  // connection was left untouched.
  ExpectError<EIdAlreadyConnected>([&] { client->EstablishConnection(); }, "Already connected.");
  EXPECT_EQ(client->ReadLine(), "still here");
}

TEST(TCPClient, RefusedConnectRaisesWithItsNumberAndText) {
  const int port = PeerProcess::FreeLoopbackPort();  // nothing listens there
  // The values -1 and 5000 cover the connect with no time limit and the one with a limit; a
  // refusal must look the same in both.
  for (int timeout : {-1, 5000}) {
    TIdTCPClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(port);
    SCOPED_TRACE(timeout);
    ExpectError<EIdSocketError>([&] { client.EstablishConnection(timeout); },
                                [&](const EIdSocketError& e) {
                                  // The number is the Winsock-style 10061, and the text joins
                                  // number and message with CR LF.
                                  EXPECT_EQ(e.SocketErrorCode(), 10061);
                                  EXPECT_STREQ(e.what(),
                                               "Socket Error # 10061\r\nConnection refused.");
                                });
    // After a failed connect the handler still exists but reports itself not connected.
    EXPECT_FALSE(client.IOHandler()->HandlerConnected());
  }
}

TEST(TCPClient, ConnectTimeLimitEndsAPendingConnect) {
  FullListener listener;
  ASSERT_TRUE(listener.Full());
  // Threads and descriptors are counted after the listener is filled, so any later difference
  // comes from the client's connect.
  const int threads = ThreadCount();
  const int fds = OpenFdCount();
  TIdTCPClient client;
  client.SetHost("127.0.0.1");
  client.SetPort(listener.Port());
  auto start = std::chrono::steady_clock::now();
  ExpectError<EIdConnectTimeout>([&] { client.EstablishConnection(1000); }, "Connect timed out.");
  int64_t waited = MsSince(start);
  // The connect must last at least the 1000 ms limit, less 10 ms of clock slack, and end well
  // before the system's own connect time-out.
  EXPECT_GE(waited, 990);
  EXPECT_LT(waited, 1600);
  EXPECT_FALSE(client.IOHandler()->HandlerConnected());
  EXPECT_EQ(ThreadCount(), threads);
  EXPECT_EQ(OpenFdCount(), fds);
}

TEST(TCPClient, ConnectWithATimeLimitSucceedsAtOnce) {
  ScriptedPeer peer({Send("hi\n"), Stall(2000)});
  auto start = std::chrono::steady_clock::now();
  auto client = ConnectedClient(peer.Port(), 5000);
  // A time limit adds no delay to a connect that completes at once.
  EXPECT_LT(MsSince(start), 500);
  // The local port chosen at connect time is read back.
  EXPECT_GT(client->SocketHandler()->SocketBinding()->Port(), 0);
  EXPECT_EQ(client->ReadLine(), "hi");
}

TEST(TCPClient, NagleOffSetsNoDelay) {
  ScriptedPeer peer({Stall(2000)});
  TIdTCPClient client;
  auto handler = Owned<TIdIOHandlerSocket>(&client);
  handler->SetUseNagle(false);
  client.SetIOHandler(handler);
  client.SetHost("127.0.0.1");
  client.SetPort(peer.Port());
  client.EstablishConnection();
  int value = 0;
  socklen_t len = sizeof value;
  // A TCP_NODELAY value of 1 means Nagle's algorithm is off, so SetUseNagle(false) reached the
  // socket when it connected.
  getsockopt(handler->SocketBinding()->SocketId(), IPPROTO_TCP, TCP_NODELAY, &value, &len);
  EXPECT_EQ(value, 1);
  // Changing the setting on a connected handler applies at once to the live socket.
  handler->SetUseNagle(true);
  getsockopt(handler->SocketBinding()->SocketId(), IPPROTO_TCP, TCP_NODELAY, &value, &len);
  EXPECT_EQ(value, 0);
}

TEST(TCPClient, TransferOnAClosedHandlerRaisesDisconnected) {
  ScriptedPeer peer({Stall(2000)});
  auto client = ConnectedClient(peer.Port());
  // Closes the socket while the client object stays. Both the receive and the send then throw
  // EIdClosedSocket.
  client->IOHandler()->CloseHandler();
  char byte = 0;
  ExpectError<EIdClosedSocket>([&] { client->IOHandler()->ReceiveBytes(&byte, 1); },
                               "Disconnected.");
  EXPECT_THROW(client->IOHandler()->SendBytes(&byte, 1), EIdClosedSocket);
}

TEST(TCPClient, ConnectAndReadAllClosesAfterwards) {
  ScriptedPeer peer({Send("whole body"), Close()});
  TIdTCPClient client;
  client.SetHost("127.0.0.1");
  client.SetPort(peer.Port());
  EXPECT_EQ(client.ConnectAndReadAll(), "whole body");
  // ConnectAndReadAll drops its handler once the peer has closed.
  EXPECT_EQ(client.IOHandler(), nullptr);
}

// Accepts and closes connections until stopped.
class AcceptLoop {
 public:
  // The backlog of 1024 keeps rapid connects from being refused while the thread is between polls.
  // The 20 ms poll lets the loop see FStop soon after it is set. Each accepted connection is
  // closed at once.
  AcceptLoop() : FListener(1024) {
    FThread = std::thread([this] {
      while (!FStop) {
        pollfd p{FListener.Fd(), POLLIN, 0};
        if (poll(&p, 1, 20) > 0) close(accept4(FListener.Fd(), nullptr, nullptr, SOCK_CLOEXEC));
      }
    });
  }
  // FStop is set before join, so the thread leaves its loop within one poll. The join must finish
  // before the members the lambda uses are destroyed.
  ~AcceptLoop() {
    FStop = true;
    FThread.join();
  }
  int Port() const { return FListener.Port(); }

 private:
  LoopbackListener FListener;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

TEST(TCPClient, ManyConnectsLeaveNoDescriptorBehind) {
  AcceptLoop server;
  TIdTCPClient client;
  client.SetHost("127.0.0.1");
  client.SetPort(server.Port());
  const int before = OpenFdCount();
  // The server closes first, so that the TIME_WAIT states stay on its
  // side: bound client ports are free again at once, and repeated runs do
  // not use up the local port range.
  for (int i = 0; i < 10000; ++i) {
    // Alternates the connect with no time limit and the one with a 2000 ms limit, so both paths
    // are checked for leaked descriptors.
    client.EstablishConnection(i % 2 == 0 ? -1 : 2000);
    // The server sends nothing and closes, so each round reads empty text. ASSERT stops the loop
    // at the first failure instead of repeating it 10000 times.
    ASSERT_EQ(client.ReadUntilClosed(), "");
    client.CloseConnection();
  }
  EXPECT_EQ(OpenFdCount(), before);
}

}  // namespace

namespace {

// Counts each PumpMessages call. The test asserts that constructing one makes anti-freeze active.
class PumpCounter : public TIdAntiFreezeBase {
 public:
  using TIdAntiFreezeBase::TIdAntiFreezeBase;
  void PumpMessages() override { ++Pumps; }
  int Pumps = 0;
};

// With an active anti-freeze object the wait for a pending connect is cut
// into slices of at most 125 ms, and the application runs between them.
TEST(TCPClient, ConnectLetsTheApplicationRunBetweenSlices) {
  FullListener listener;
  ASSERT_TRUE(listener.Full());
  PumpCounter antiFreeze;
  ASSERT_TRUE(TIdAntiFreezeBase::AntiFreezeActive());
  TIdTCPClient client;
  client.SetHost("127.0.0.1");
  client.SetPort(listener.Port());
  EXPECT_THROW(client.EstablishConnection(600), EIdConnectTimeout);
  // A 600 ms limit in slices of at most 125 ms needs at least 5 slices (600 / 125 = 4.8). The
  // bounds 3 to 6 leave slack for timing.
  EXPECT_GE(antiFreeze.Pumps, 3);
  EXPECT_LE(antiFreeze.Pumps, 6);
}

}  // namespace
