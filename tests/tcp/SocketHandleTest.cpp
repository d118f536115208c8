// The socket handle over loopback: binds, port ranges, connects with and
// without a time limit, waits, sends to a peer that has gone, accepts.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/Format.h"
#include "stack/IdStackPosix.h"
#include "tcp/IdAntiFreezeBase.h"
#include "tcp/IdComponent.h"
#include "tcp/IdSocketHandle.h"
#include "tests/support/ExpectError.h"
#include "tests/support/FdCount.h"

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds since AStart on the steady clock, which does not jump when the wall clock is
// changed.
int ElapsedMs(Clock::time_point AStart) {
  return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - AStart).count());
}

// The stack with its shutdown and close calls counted.
class CountingStack : public TIdStackPosix {
 public:
  // Both overrides count and then delegate, so sockets still really close and descriptor counts
  // stay meaningful.
  int ShutdownSocket(TIdStackSocketHandle ASocket, int AHow) override {
    ++Shutdowns;
    return TIdStackPosix::ShutdownSocket(ASocket, AHow);
  }
  int CloseSocketHandle(TIdStackSocketHandle ASocket) override {
    ++Closes;
    return TIdStackPosix::CloseSocketHandle(ASocket);
  }
  int Shutdowns = 0;
  int Closes = 0;
};

// Keeps a counting GlobalStack alive for the test.
class SocketHandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A component alive from an earlier test would mean the stack in use is not the one built
    // here.
    ASSERT_EQ(LiveComponentCount, 0) << "a component leaked";
    FSavedClass = StackClass;
    // The factory is swapped only while FHolder is built, so the stack made for it is a
    // CountingStack, which Stack() relies on; the saved factory is restored at once.
    StackClass = [] { return std::unique_ptr<TIdStack>(std::make_unique<CountingStack>()); };
    FHolder = std::make_unique<TIdComponent>();
    StackClass = FSavedClass;
  }
  void TearDown() override {
    // Held sockets are closed through GlobalStack before FHolder goes, since the holder keeps that
    // stack alive.
    for (TIdStackSocketHandle s : FOccupied) {
      GlobalStack->CloseSocketHandle(s);
    }
    FHolder.reset();
  }

  // Valid only while GlobalStack is the CountingStack made in SetUp.
  CountingStack& Stack() { return static_cast<CountingStack&>(*GlobalStack); }

  // A socket bound to 127.0.0.1:APort (0: any free port); -1 when that port
  // is taken.
  TIdStackSocketHandle Occupy(int APort, bool AListen = false) {
    // A failed bind closes the new socket at once, so a taken port leaves nothing open and nothing
    // in FOccupied.
    const TIdStackSocketHandle s = GlobalStack->NewSocketHandle(Id_SOCK_STREAM, 0);
    if (GlobalStack->BindSocket(s, Id_PF_INET, "127.0.0.1", APort) != 0) {
      GlobalStack->CloseSocketHandle(s);
      return Id_INVALID_SOCKET;
    }
    if (AListen) {
      // A backlog of 1 covers the single client each test connects.
      GlobalStack->CheckSocketResult(GlobalStack->ListenSocket(s, 1));
    }
    // Remembered so TearDown closes it when the test does not.
    FOccupied.push_back(s);
    return s;
  }
  int PortOf(TIdStackSocketHandle ASocket) {
    int family = 0;
    int port = 0;
    std::string ip;
    // family and ip are filled in but only the port is used.
    GlobalStack->LocalAddressOf(ASocket, family, ip, port);
    return port;
  }
  void Release(TIdStackSocketHandle ASocket) {
    GlobalStack->CloseSocketHandle(ASocket);
    // Dropped from FOccupied so TearDown does not close the same handle again.
    std::erase(FOccupied, ASocket);
  }
  // Three consecutive ports, all held by sockets of this test; returns the
  // lowest, or 0 when no such run was found.
  int OccupyThreePorts(std::vector<TIdStackSocketHandle>& VSockets) {
    // The system picks the first port and the next two are bound by number; a low above 65533
    // would push low + 2 past 65535. For example low 40000 needs 40001 and 40002 free; if either
    // is taken the run is released and another tried, up to 50 times.
    for (int attempt = 0; attempt < 50; ++attempt) {
      const TIdStackSocketHandle first = Occupy(0);
      const int low = PortOf(first);
      if (low > 65533) {
        Release(first);
        continue;
      }
      const TIdStackSocketHandle second = Occupy(low + 1);
      // The third port is tried only when the second was bound.
      const TIdStackSocketHandle third = second == Id_INVALID_SOCKET ? -1 : Occupy(low + 2);
      if (third != Id_INVALID_SOCKET) {
        VSockets = {first, second, third};
        return low;
      }
      Release(first);
      if (second != Id_INVALID_SOCKET) {
        Release(second);
      }
    }
    return 0;
  }

 private:
  TIdStackClass FSavedClass = nullptr;
  std::unique_ptr<TIdComponent> FHolder;
  std::vector<TIdStackSocketHandle> FOccupied;
};

TEST_F(SocketHandleTest, StartsWithoutASocket) {
  TIdSocketHandle handle;
  EXPECT_FALSE(handle.IsAllocated());
  EXPECT_EQ(handle.SocketId(), -1);
  EXPECT_EQ(handle.IP(), "");
  EXPECT_EQ(handle.Port(), 0);
  EXPECT_EQ(handle.ClientPortMin(), 0);
  EXPECT_EQ(handle.ClientPortMax(), 0);
  EXPECT_EQ(handle.RemoteIP(), "");
  EXPECT_EQ(handle.RemotePort(), 0);
}

TEST_F(SocketHandleTest, PortZeroGetsThePortTheSystemChose) {
  TIdSocketHandle handle;
  handle.OpenSocket();
  EXPECT_TRUE(handle.IsAllocated());
  handle.BindLocal();
  EXPECT_EQ(handle.IP(), "0.0.0.0");
  EXPECT_GT(handle.Port(), 0);
}

TEST_F(SocketHandleTest, RangeIsTriedFromTheTopDown) {
  std::vector<TIdStackSocketHandle> held;
  const int low = OccupyThreePorts(held);
  ASSERT_NE(low, 0) << "no three consecutive free ports";

  struct RangeCase {
    std::vector<int> Free;  // offsets from low released before the bind
    int Expected;           // offset bound
  };
  // Each case frees some of low..low+2 before binding: with only +2 free the handle takes it, with
  // 0 and 1 free it takes 1, the higher one, and with only 0 free it falls to 0, so the range is
  // searched from ClientPortMax down.
  const RangeCase cases[] = {{{2}, 2}, {{0, 1}, 1}, {{0}, 0}};
  for (const RangeCase& c : cases) {
    std::vector<TIdStackSocketHandle> occupied = held;
    for (int offset : c.Free) {
      Release(occupied[size_t(offset)]);
      occupied[size_t(offset)] = Id_INVALID_SOCKET;
    }
    TIdSocketHandle handle;
    handle.SetIP("127.0.0.1");
    handle.SetClientPortMin(low);
    handle.SetClientPortMax(low + 2);
    handle.OpenSocket();
    handle.BindLocal();
    EXPECT_EQ(handle.Port(), low + c.Expected);
    // Closing the handle and re-occupying the freed ports gives the next case all three ports held
    // again.
    handle.ShutdownAndClose();
    for (int offset : c.Free) {
      occupied[size_t(offset)] = Occupy(low + offset);
      ASSERT_NE(occupied[size_t(offset)], Id_INVALID_SOCKET);
    }
    // held takes the new handles so later releases close the right sockets.
    held = occupied;
  }
}

TEST_F(SocketHandleTest, AllPortsOfTheRangeBusy) {
  std::vector<TIdStackSocketHandle> held;
  const int low = OccupyThreePorts(held);
  ASSERT_NE(low, 0) << "no three consecutive free ports";
  TIdSocketHandle handle;
  handle.SetIP("127.0.0.1");
  handle.SetClientPortMin(low);
  handle.SetClientPortMax(low + 2);
  handle.OpenSocket();
  ExpectError<EIdCanNotBindPortInRange>(
      [&] { handle.BindLocal(); }, Format("Can not bind in port range (%d - %d)", low, low + 2));
  // After every port failed the handle is left at low, the last one tried going downward.
  EXPECT_EQ(handle.Port(), low);
}

TEST_F(SocketHandleTest, InvertedRangeIsInvalid) {
  TIdSocketHandle handle;
  handle.SetClientPortMin(5002);
  handle.SetClientPortMax(5000);
  handle.OpenSocket();
  // The inverted range is rejected at bind time, with both ends in the message.
  ExpectError<EIdInvalidPortRange>([&] { handle.BindLocal(); }, "Invalid Port Range (5002 - 5000)");
}

TEST_F(SocketHandleTest, AFixedPortIgnoresTheRange) {
  const TIdStackSocketHandle busy = Occupy(0);
  const int port = PortOf(busy);
  TIdSocketHandle handle;
  handle.SetIP("127.0.0.1");
  // A non-zero Port is bound directly and the range is not used, so the busy port fails instead of
  // falling back to port + 1.
  handle.SetPort(port);
  handle.SetClientPortMin(port + 1);
  handle.SetClientPortMax(port + 2);
  handle.OpenSocket();
  ExpectError<EIdCouldNotBindSocket>([&] { handle.BindLocal(); },
                                     "Could not bind socket. Address and port are already in use.");
}

TEST_F(SocketHandleTest, OtherBindFailuresAreSocketErrors) {
  TIdSocketHandle handle;
  handle.SetIP("192.0.2.1");  // not an address of this host
  handle.OpenSocket();
  // Failures other than a taken address come as the general socket error carrying the stack's
  // code.
  ExpectError<EIdSocketError>(
      [&] { handle.BindLocal(); },
      [&](const EIdSocketError& e) { EXPECT_EQ(e.SocketErrorCode(), 10049); });
}

TEST_F(SocketHandleTest, ConnectReadsBackBothAddresses) {
  const int port = PortOf(Occupy(0, true));
  TIdSocketHandle handle;
  handle.OpenSocket();
  // Bound to any address with port 0; after the connect IP and Port read back the concrete
  // loopback address and the port the system chose.
  handle.BindLocal();
  handle.AssignPeer("127.0.0.1", port);
  ASSERT_EQ(handle.ConnectToPeer(Id_PF_INET), 0);
  EXPECT_EQ(handle.IP(), "127.0.0.1");
  EXPECT_GT(handle.Port(), 0);
  EXPECT_EQ(handle.RemoteIP(), "127.0.0.1");
  EXPECT_EQ(handle.RemotePort(), port);
}

TEST_F(SocketHandleTest, RefusedConnectRaisesTenThousandSixtyOne) {
  const TIdStackSocketHandle closed = Occupy(0);
  const int port = PortOf(closed);
  // The port is freed so nothing listens there and the connect is refused.
  Release(closed);
  for (bool limited : {false, true}) {
    SCOPED_TRACE(limited ? "with a time limit" : "blocking");
    TIdSocketHandle handle;
    handle.OpenSocket();
    handle.AssignPeer("127.0.0.1", port);
    try {
      if (limited) {
        // StartConnectToPeer returns true when the connect finished at once; otherwise
        // WaitConnectToPeer is polled in 50 ms steps for about 2 s, and the refusal must come as
        // an exception from one of these calls.
        if (!handle.StartConnectToPeer(Id_PF_INET)) {
          for (int i = 0; i < 40 && !handle.WaitConnectToPeer(50); ++i) {
          }
        }
      } else {
        // The blocking connect returns a result code, which CheckSocketResult turns into the
        // exception.
        GlobalStack->CheckSocketResult(handle.ConnectToPeer(Id_PF_INET));
      }
      ADD_FAILURE() << "no exception";
    } catch (const EIdSocketError& e) {
      EXPECT_EQ(e.SocketErrorCode(), 10061);
      // The message is the code line, CRLF, then the text for that code.
      EXPECT_EQ(e.Message(), "Socket Error # 10061\r\nConnection refused.");
    }
  }
}

TEST_F(SocketHandleTest, TimedConnectSucceeds) {
  const int port = PortOf(Occupy(0, true));
  TIdSocketHandle handle;
  handle.OpenSocket();
  handle.AssignPeer("127.0.0.1", port);
  bool connected = handle.StartConnectToPeer(Id_PF_INET);
  // Up to 40 waits of 50 ms, about 2 s in all.
  for (int i = 0; i < 40 && !connected; ++i) {
    connected = handle.WaitConnectToPeer(50);
  }
  ASSERT_TRUE(connected);
  EXPECT_EQ(handle.RemotePort(), port);
  // The socket is blocking again: a wait for data times out instead of a
  // receive failing with "would block".
  EXPECT_FALSE(handle.WaitReadableFor(20));
  EXPECT_EQ(handle.SendData("x", 1, 0), 1);
}

// A listener whose backlog is full drops new SYNs, so a connect to it hangs
// like one to a host that never answers.
TEST_F(SocketHandleTest, TimedConnectToASilentPeerStaysPending) {
  const TIdStackSocketHandle listener = Occupy(0);
  // Backlog 0 with nothing accepting: after a few queued connects the listener stops answering new
  // ones.
  GlobalStack->CheckSocketResult(GlobalStack->ListenSocket(listener, 0));
  const int port = PortOf(listener);
  // Every handle is kept alive so its connection keeps its place in the listener's queue; at most
  // 8 are tried.
  std::vector<std::unique_ptr<TIdSocketHandle>> fillers;
  bool pending = false;
  for (int i = 0; i < 8 && !pending; ++i) {
    auto handle = std::make_unique<TIdSocketHandle>();
    handle->OpenSocket();
    handle->AssignPeer("127.0.0.1", port);
    // A connect that neither finished at once nor within 200 ms counts as pending.
    if (!handle->StartConnectToPeer(Id_PF_INET) && !handle->WaitConnectToPeer(200)) {
      pending = true;
      const auto start = Clock::now();
      EXPECT_FALSE(handle->WaitConnectToPeer(100));
      // The wait must last its full 100 ms, less 10 ms allowed for timer granularity.
      EXPECT_GE(ElapsedMs(start), 90);
      handle->ShutdownAndClose();
      EXPECT_FALSE(handle->IsAllocated());
      // Once closed, waiting for the connect raises instead of returning false.
      EXPECT_THROW(handle->WaitConnectToPeer(10), EIdSocketError);
    }
    fillers.push_back(std::move(handle));
  }
  EXPECT_TRUE(pending) << "every connect to the full listener completed";
}

TEST_F(SocketHandleTest, WaitAfterCloseRaisesClosedGracefully) {
  TIdSocketHandle handle;
  handle.OpenSocket();
  handle.ShutdownAndClose();
  // On a closed handle a readability wait raises the graceful-close error rather than returning
  // false.
  ExpectError<EIdConnClosedGracefully>([&] { handle.WaitReadableFor(10); },
                                       "Connection Closed Gracefully.");
}

TEST_F(SocketHandleTest, ShutdownAndCloseTwiceMakesOnePairOfCalls) {
  const int fds = OpenFdCount();
  TIdSocketHandle handle;
  handle.OpenSocket();
  // Counters are cleared after OpenSocket so only the two ShutdownAndClose calls count; the second
  // finds no socket and makes no stack call.
  Stack().Shutdowns = Stack().Closes = 0;
  handle.ShutdownAndClose();
  handle.ShutdownAndClose();
  EXPECT_EQ(Stack().Shutdowns, 1);
  EXPECT_EQ(Stack().Closes, 1);
  // The descriptor count is back where it started, so nothing leaked.
  EXPECT_EQ(OpenFdCount(), fds);
}

TEST_F(SocketHandleTest, OpenSocketClosesTheOldOne) {
  const int fds = OpenFdCount();
  {
    TIdSocketHandle handle;
    handle.OpenSocket();
    handle.OpenSocket();
    // No reset here: the count starts at zero for this test, the second OpenSocket closed the
    // first socket, and the handle's destruction at the brace closes the second.
    EXPECT_EQ(Stack().Closes, 1);
  }
  EXPECT_EQ(Stack().Closes, 2);
  EXPECT_EQ(OpenFdCount(), fds);
}

TEST_F(SocketHandleTest, ClearAddressesForgetsWithoutClosing) {
  const int port = PortOf(Occupy(0, true));
  TIdSocketHandle handle;
  handle.OpenSocket();
  handle.AssignPeer("127.0.0.1", port);
  GlobalStack->CheckSocketResult(handle.ConnectToPeer(Id_PF_INET));
  const TIdStackSocketHandle socket = handle.SocketId();
  // false forgets the socket and the remote address but keeps the local one; true also clears
  // local IP and port. Neither closes anything, as Closes stays 0, so the test closes the socket
  // itself.
  handle.ClearAddresses(false);
  EXPECT_FALSE(handle.IsAllocated());
  EXPECT_EQ(handle.SocketId(), -1);
  EXPECT_EQ(handle.IP(), "127.0.0.1");
  EXPECT_EQ(handle.RemoteIP(), "");
  EXPECT_EQ(handle.RemotePort(), 0);
  handle.ClearAddresses(true);
  EXPECT_EQ(handle.IP(), "");
  EXPECT_EQ(handle.Port(), 0);
  EXPECT_EQ(Stack().Closes, 0);
  GlobalStack->CloseSocketHandle(socket);
}

TEST_F(SocketHandleTest, SendToAPeerThatHasGoneRaisesNoSignal) {
  const TIdStackSocketHandle listener = Occupy(0, true);
  TIdSocketHandle client;
  client.OpenSocket();
  client.AssignPeer("127.0.0.1", PortOf(listener));
  GlobalStack->CheckSocketResult(client.ConnectToPeer(Id_PF_INET));
  TIdSocketHandle server;
  ASSERT_TRUE(server.AcceptFrom(listener));
  // Closing the accepted side makes the client's next read see end of stream, a receive of 0
  // bytes.
  server.ShutdownAndClose();

  ASSERT_TRUE(client.WaitReadableFor(2000));  // the peer's close is readable
  char byte = 0;
  EXPECT_EQ(client.ReceiveData(&byte, 1, 0), 0);
  int sent = 0;
  // Early sends can still be taken into buffers, so sending repeats until the stack reports
  // failure, up to 100 tries; on POSIX such writes can raise SIGPIPE, which would end the process,
  // so reaching the checks shows no signal was raised.
  for (int i = 0; i < 100 && sent != -1; ++i) {
    sent = client.SendData("data", 4, 0);
  }
  ASSERT_EQ(sent, -1);
  ExpectError<EIdSocketError>(
      [&] { GlobalStack->CheckSocketResult(sent); },
      [&](const EIdSocketError& e) { EXPECT_EQ(e.SocketErrorCode(), 10054); });
}

TEST_F(SocketHandleTest, AcceptFromFillsBothAddresses) {
  const TIdStackSocketHandle listener = Occupy(0, true);
  const int port = PortOf(listener);
  TIdSocketHandle client;
  client.OpenSocket();
  client.AssignPeer("127.0.0.1", port);
  GlobalStack->CheckSocketResult(client.ConnectToPeer(Id_PF_INET));

  TIdSocketHandle server;
  ASSERT_TRUE(server.AcceptFrom(listener));
  EXPECT_TRUE(server.IsAllocated());
  // The accepted socket's local port is the listener's, and its remote port is the client's local
  // one.
  EXPECT_EQ(server.Port(), port);
  EXPECT_EQ(server.RemotePort(), client.Port());
  EXPECT_EQ(client.SendData("ping", 4, 0), 4);
  ASSERT_TRUE(server.WaitReadableFor(2000));
  char buffer[8] = {};
  EXPECT_EQ(server.ReceiveData(buffer, sizeof(buffer), 0), 4);

  Release(listener);
  TIdSocketHandle late;
  // With the listener closed AcceptFrom returns false and leaves the handle without a socket.
  EXPECT_FALSE(late.AcceptFrom(listener));
  EXPECT_FALSE(late.IsAllocated());
}

TEST_F(SocketHandleTest, SetOptionFailureRaises) {
  TIdSocketHandle handle;
  handle.OpenSocket();
  const int on = 1;
  handle.SetOption(Id_IPPROTO_TCP, Id_TCP_NODELAY, &on, sizeof(on));
  // An option number the stack does not accept makes SetOption raise rather than return a code.
  EXPECT_THROW(handle.SetOption(Id_IPPROTO_TCP, 12345, &on, sizeof(on)), EIdSocketError);
}

TEST_F(SocketHandleTest, AssignCopiesTheAddresses) {
  TIdSocketHandle source;
  source.SetIP("127.0.0.1");
  source.SetPort(81);
  source.SetClientPortMin(5);
  source.AssignPeer("10.0.0.1", 82);
  TIdSocketHandle copy;
  copy.Assign(&source);
  EXPECT_EQ(copy.IP(), "127.0.0.1");
  EXPECT_EQ(copy.Port(), 81);
  EXPECT_EQ(copy.RemoteIP(), "10.0.0.1");
  EXPECT_EQ(copy.RemotePort(), 82);
  // Assign copies local and remote address and port but not the client port range, which stays 0.
  EXPECT_EQ(copy.ClientPortMin(), 0);
}

class CountingAntiFreeze : public TIdAntiFreezeBase {
 public:
  // Counts calls only; nothing is pumped.
  void PumpMessages() override { ++Pumps; }
  int Pumps = 0;
};

TEST_F(SocketHandleTest, AnActiveAntiFreezeCutsTheWaitAndPumps) {
  const TIdStackSocketHandle listener = Occupy(0, true);
  TIdSocketHandle client;
  client.OpenSocket();
  client.AssignPeer("127.0.0.1", PortOf(listener));
  GlobalStack->CheckSocketResult(client.ConnectToPeer(Id_PF_INET));

  CountingAntiFreeze antiFreeze;
  // The anti-freeze is active from construction, as the later Active = false shows; with
  // IdleTimeOut 50 the 200 ms wait is cut into pieces with a pump between, while the total still
  // reaches 200 ms.
  antiFreeze.IdleTimeOut = 50;
  const auto start = Clock::now();
  EXPECT_FALSE(client.WaitReadableFor(200));
  EXPECT_GE(ElapsedMs(start), 190);
  EXPECT_EQ(antiFreeze.Pumps, 2);  // after the 150 ms piece and the 50 ms one

  antiFreeze.Active = false;
  // Inactive, the wait runs in one piece and no pump happens.
  EXPECT_FALSE(client.WaitReadableFor(10));
  EXPECT_EQ(antiFreeze.Pumps, 2);
}

}  // namespace
