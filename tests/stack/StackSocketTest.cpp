// Socket calls over loopback: connect failures, waits, sends to a peer
// that has gone, and what every socket is created with.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "stack/IdSocketList.h"
#include "stack/IdStackPosix.h"
#include "tests/support/FdCount.h"

namespace {

using Clock = std::chrono::steady_clock;

int ElapsedMs(Clock::time_point AStart) {
  return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - AStart).count());
}

// A connected loopback pair made through the stack; closes what it holds.
class LoopbackPair {
 public:
  // Binding to port 0 lets the kernel pick a free port, read back through LocalAddressOf.
  // Listening must come before the blocking connect, which completes against the backlog, so the
  // accept that follows returns the server end at once.
  explicit LoopbackPair(TIdStack& AStack) : FStack(AStack) {
    FListener = FStack.NewSocketHandle(Id_SOCK_STREAM, 0);
    FStack.CheckSocketResult(FStack.BindSocket(FListener, Id_PF_INET, "127.0.0.1", 0));
    FStack.CheckSocketResult(FStack.ListenSocket(FListener, 4));
    int family = 0;
    FStack.LocalAddressOf(FListener, family, FListenIP, FListenPort);
    Client = FStack.NewSocketHandle(Id_SOCK_STREAM, 0);
    FStack.CheckSocketResult(FStack.ConnectSocket(Client, Id_PF_INET, "127.0.0.1", FListenPort));
    std::string ip;
    int port = 0;
    Server = FStack.AcceptSocket(FListener, ip, port);
    FStack.CheckSocketResult(Server);
  }
  // Only handles still held are closed; CloseServer marks its handle invalid so it is not closed
  // twice.
  ~LoopbackPair() {
    for (int s : {Client, Server, FListener}) {
      if (s != Id_INVALID_SOCKET) {
        FStack.CloseSocketHandle(s);
      }
    }
  }
  void CloseServer() {
    FStack.CloseSocketHandle(Server);
    Server = Id_INVALID_SOCKET;
  }
  int ListenPort() const { return FListenPort; }

  TIdStackSocketHandle Client = Id_INVALID_SOCKET;
  TIdStackSocketHandle Server = Id_INVALID_SOCKET;

 private:
  TIdStack& FStack;
  TIdStackSocketHandle FListener = Id_INVALID_SOCKET;
  std::string FListenIP;
  int FListenPort = 0;
};

// A port on 127.0.0.1 where nothing listens: one the kernel just handed out.
int ClosedPort(TIdStack& AStack) {
  // The port is free once the socket is closed, so a connect to it is refused; another process
  // could still take it in between.
  const TIdStackSocketHandle s = AStack.NewSocketHandle(Id_SOCK_STREAM, 0);
  AStack.CheckSocketResult(AStack.BindSocket(s, Id_PF_INET, "127.0.0.1", 0));
  int family = 0;
  int port = 0;
  std::string ip;
  AStack.LocalAddressOf(s, family, ip, port);
  AStack.CloseSocketHandle(s);
  return port;
}

TEST(StackSockets, RefusedConnectRaisesTenThousandSixtyOne) {
  TIdStackPosix stack;
  const TIdStackSocketHandle s = stack.NewSocketHandle(Id_SOCK_STREAM, 0);
  // A blocking connect to the closed port fails at once with -1, and CheckSocketResult turns that
  // into 10061.
  const int result = stack.ConnectSocket(s, Id_PF_INET, "127.0.0.1", ClosedPort(stack));
  EXPECT_EQ(result, -1);
  try {
    stack.CheckSocketResult(result);
    ADD_FAILURE() << "no exception";
  } catch (const EIdSocketError& e) {
    EXPECT_EQ(e.SocketErrorCode(), 10061);
    EXPECT_EQ(e.Message(), "Socket Error # 10061\r\nConnection refused.");
  }
  stack.CloseSocketHandle(s);
}

TEST(StackSockets, PendingConnectReportsItsRefusal) {
  TIdStackPosix stack;
  const TIdStackSocketHandle s = stack.NewSocketHandle(Id_SOCK_STREAM, 0);
  ASSERT_EQ(stack.SetSocketBlocking(s, false), 0);
  const int result = stack.ConnectSocket(s, Id_PF_INET, "127.0.0.1", ClosedPort(stack));
  int code = -1;
  // A non-blocking connect may fail at once or report WSAEINPROGRESS; in the second case
  // AwaitConnect returns 1 within 2000 ms, passes back 10061 in code and records it.
  if (result == -1 && stack.LastSocketError() == WSAEINPROGRESS) {
    ASSERT_EQ(stack.AwaitConnect(s, 2000, code), 1);
    EXPECT_EQ(stack.RecordedError(), 10061);
  } else {
    code = stack.LastSocketError();
  }
  EXPECT_EQ(code, 10061);
  stack.CloseSocketHandle(s);
}

TEST(StackSockets, AddressesOfBothEnds) {
  TIdStackPosix stack;
  LoopbackPair pair(stack);
  int family = 0;
  std::string ip;
  int port = 0;
  stack.PeerAddressOf(pair.Client, family, ip, port);
  EXPECT_EQ(family, Id_PF_INET);
  EXPECT_EQ(ip, "127.0.0.1");
  // The accepted socket shares the listener's local port, so both ends report ListenPort; an
  // invalid handle raises.
  EXPECT_EQ(port, pair.ListenPort());
  stack.LocalAddressOf(pair.Server, family, ip, port);
  EXPECT_EQ(port, pair.ListenPort());
  EXPECT_THROW(stack.PeerAddressOf(-1, family, ip, port), EIdSocketError);
}

TEST(StackSockets, SocketsAreCloseOnExec) {
  TIdStackPosix stack;
  LoopbackPair pair(stack);
  for (int s : {pair.Client, pair.Server}) {
    // FD_CLOEXEC must be set on the connected socket and on the accepted one alike.
    EXPECT_NE(fcntl(s, F_GETFD) & FD_CLOEXEC, 0);
  }
}

TEST(StackSockets, SendAndReceive) {
  TIdStackPosix stack;
  LoopbackPair pair(stack);
  EXPECT_EQ(stack.SendSocket(pair.Client, "hello", 5, 0), 5);
  char buffer[16] = {};
  EXPECT_EQ(stack.ReceiveSocket(pair.Server, buffer, sizeof(buffer), 0), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  pair.CloseServer();
  // Once the server end is closed, a receive on the client returns 0 for the orderly end.
  EXPECT_EQ(stack.ReceiveSocket(pair.Client, buffer, sizeof(buffer), 0), 0);
}

// A negative length must not reach the platform as a huge unsigned one: a
// receive would write waiting bytes past the end of the buffer.
TEST(StackSockets, NegativeLengthsAreInvalidArguments) {
  // Five bytes wait on the server end; each call with length -1 must return -1 with WSAEINVAL, and
  // the final receive of 4 bytes shows none were consumed.
  TIdStackPosix stack;
  LoopbackPair pair(stack);
  ASSERT_EQ(stack.SendSocket(pair.Client, "hello", 5, 0), 5);
  char buffer[4] = {};
  std::string ip;
  int port = 0;
  const struct {
    const char* Call;
    std::function<int()> Run;
  } cases[] = {
      {"ReceiveSocket", [&] { return stack.ReceiveSocket(pair.Server, buffer, -1, 0); }},
      {"ReceiveFromSocket",
       [&] { return stack.ReceiveFromSocket(pair.Server, buffer, -1, 0, ip, port); }},
      {"SendSocket", [&] { return stack.SendSocket(pair.Client, buffer, -1, 0); }},
      {"SendToSocket",
       [&] { return stack.SendToSocket(pair.Client, buffer, -1, 0, "127.0.0.1", 9); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Call);
    EXPECT_EQ(c.Run(), -1);
    EXPECT_EQ(stack.LastSocketError(), WSAEINVAL);
  }
  EXPECT_EQ(stack.ReceiveSocket(pair.Server, buffer, sizeof(buffer), 0), 4);
}

// Without MSG_NOSIGNAL the second send would kill the process with SIGPIPE.
TEST(StackSockets, SendToAPeerThatHasGoneFailsWithAReset) {
  TIdStackPosix stack;
  LoopbackPair pair(stack);
  pair.CloseServer();
  int result = 0;
  // The first sends can still succeed into the buffers; the closed end answers with a reset, after
  // which a send fails. Up to 100 tries allow for that.
  for (int i = 0; i < 100 && result != -1; ++i) {
    result = stack.SendSocket(pair.Client, "data", 4, 0);
  }
  ASSERT_EQ(result, -1);
  EXPECT_EQ(stack.LastSocketError(), 10054);
  try {
    stack.CheckSocketResult(result);
    ADD_FAILURE() << "no exception";
  } catch (const EIdSocketError& e) {
    EXPECT_EQ(e.Message(), "Socket Error # 10054\r\nConnection reset by peer.");
  }
}

// On timeout the result is 0 and every socket is removed from the list; 90 ms rather than 100
// leaves room for timer granularity.
TEST(SelectSockets, TimeoutEmptiesTheList) {
  TIdStackPosix stack;
  LoopbackPair pair(stack);
  TIdSocketListPosix read;
  read.AddSocket(pair.Server);
  const auto start = Clock::now();
  EXPECT_EQ(stack.SelectSockets(&read, nullptr, nullptr, 100), 0);
  EXPECT_GE(ElapsedMs(start), 90);
  EXPECT_EQ(read.SocketCount(), 0);
}

// The result counts ready sockets over all lists, and each list keeps only its ready ones:
// b.Server has a byte waiting, a.Client can write, and a.Server, with no data, is removed.
TEST(SelectSockets, KeepsOnlyTheReadySockets) {
  TIdStackPosix stack;
  LoopbackPair a(stack);
  LoopbackPair b(stack);
  stack.SendSocket(b.Client, "x", 1, 0);
  TIdSocketListPosix read;
  read.AddSocket(a.Server);
  read.AddSocket(b.Server);
  TIdSocketListPosix write;
  write.AddSocket(a.Client);
  EXPECT_EQ(stack.SelectSockets(&read, &write, nullptr, WaitForever), 2);
  ASSERT_EQ(read.SocketCount(), 1);
  EXPECT_EQ(read.ItemAt(0), b.Server);
  ASSERT_EQ(write.SocketCount(), 1);
  EXPECT_EQ(write.ItemAt(0), a.Client);
}

// An end-of-file from a closed peer makes the socket readable, so select reports it.
TEST(SelectSockets, APeerCloseCountsAsReadable) {
  TIdStackPosix stack;
  LoopbackPair pair(stack);
  pair.CloseServer();
  TIdSocketListPosix read;
  read.AddSocket(pair.Client);
  EXPECT_EQ(stack.SelectSockets(&read, nullptr, nullptr, 2000), 1);
}

TEST(SelectSockets, AClosedDescriptorFails) {
  TIdStackPosix stack;
  const TIdStackSocketHandle s = stack.NewSocketHandle(Id_SOCK_STREAM, 0);
  stack.CloseSocketHandle(s);
  TIdSocketListPosix read;
  read.AddSocket(s);
  // A descriptor that is already closed makes the call fail with 10009.
  EXPECT_EQ(stack.SelectSockets(&read, nullptr, nullptr, 100), -1);
  EXPECT_EQ(stack.LastSocketError(), 10009);
}

TEST(SelectSockets, NoSocketsAtAllIsAnInvalidArgument) {
  TIdStackPosix stack;
  TIdSocketListPosix empty;
  // With no socket in any list the call fails with 10022 rather than waiting forever.
  EXPECT_EQ(stack.SelectSockets(&empty, nullptr, nullptr, WaitForever), -1);
  EXPECT_EQ(stack.LastSocketError(), 10022);
}

// A list class without the 64-entry limit, to reach the stack's own check.
class UnboundedList : public TIdSocketList {
 public:
  // All four members work on a plain vector, and RemoveSocket does nothing, so the list never
  // limits its own size.
  TIdStackSocketHandle ItemAt(int AIndex) override { return FItems.at(size_t(AIndex)); }
  void AddSocket(TIdStackSocketHandle ASocket) override { FItems.push_back(ASocket); }
  void RemoveSocket(TIdStackSocketHandle) override {}
  int SocketCount() override { return int(FItems.size()); }

 private:
  std::vector<TIdStackSocketHandle> FItems;
};

TEST(SelectSockets, MoreThanSixtyFourSocketsRaise) {
  TIdStackPosix stack;
  UnboundedList list;
  for (int i = 0; i < 65; ++i) {
    list.AddSocket(0);
  }
  // The list accepts 65 entries, so the EIdStackSetSizeExceeded comes from SelectSockets' own
  // count check.
  EXPECT_THROW(stack.SelectSockets(&list, nullptr, nullptr, 0), EIdStackSetSizeExceeded);
}

TEST(StackSockets, NoDescriptorOutlivesItsClose) {
  // Counting open descriptors before and after the scope shows that the pair and the stack close
  // everything, even after a connect that fails.
  const int before = OpenFdCount();
  {
    TIdStackPosix stack;
    LoopbackPair pair(stack);
    stack.ConnectSocket(pair.Client, Id_PF_INET, "127.0.0.1", 1);  // fails: already connected
  }
  EXPECT_EQ(OpenFdCount(), before);
}

TEST(StackSockets, SocketOptionsRoundTrip) {
  TIdStackPosix stack;
  LoopbackPair pair(stack);
  const int on = 1;
  // Writing the option passes a 4-byte int; reading it returns the value and updates length
  // through the reference.
  EXPECT_EQ(stack.WriteSocketOption(pair.Client, Id_IPPROTO_TCP, Id_TCP_NODELAY, &on, 4), 0);
  int value = 0;
  int length = sizeof(value);
  EXPECT_EQ(stack.ReadSocketOption(pair.Client, Id_IPPROTO_TCP, Id_TCP_NODELAY, &value, length), 0);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(length, 4);
}

}  // namespace
