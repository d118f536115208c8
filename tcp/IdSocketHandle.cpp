// The socket handle: one socket, its addresses, and the calls on it.

#include "tcp/IdSocketHandle.h"

#include <typeinfo>

#include "base/Format.h"
#include "stack/IdSocketList.h"
#include "tcp/IdAntiFreezeBase.h"

// The handle starts with no socket: an invalid id, not allocated, and empty local and remote
// addresses.
TIdSocketHandle::TIdSocketHandle(TCollection* ACollection) : TCollectionItem(ACollection) {
  ClearAddresses(true);
}

TIdSocketHandle::~TIdSocketHandle() {
  // The stack lives as long as a network component does, and a socket is
  // only open while one did; without a stack there is nothing to call.
  if (GlobalStack) {
    ShutdownAndClose();
  }
}

// Only an object of exactly this class is copied, and only its addresses, not its socket.
void TIdSocketHandle::Assign(const TPersistent* ASource) {
  const auto* source = dynamic_cast<const TIdSocketHandle*>(ASource);
  if (source == nullptr || typeid(*source) != typeid(TIdSocketHandle)) {
    TCollectionItem::Assign(ASource);
    return;
  }
  FIP = source->FIP;
  FPort = source->FPort;
  FRemoteIP = source->FRemoteIP;
  FRemotePort = source->FRemotePort;
}

// Returns at once without a socket, so the destructor's call after CloseHandler does nothing. The
// flag drops before the stack calls are made.
void TIdSocketHandle::ShutdownAndClose() {
  if (!FIsAllocated) {
    return;
  }
  FIsAllocated = false;
  GlobalStack->ShutdownSocket(FSocketId, Id_SD_Send);
  GlobalStack->CloseSocketHandle(FSocketId);
  // The number may be reused by the next socket anyone opens.
  FSocketId = Id_INVALID_SOCKET;
}

// A blocking connect. On success the addresses are read back, so a port-0 bind shows the port the
// kernel chose.
int TIdSocketHandle::ConnectToPeer(int AFamily) {
  const int result = GlobalStack->ConnectSocket(FSocketId, AFamily, FRemoteIP, FRemotePort);
  if (result != Id_SOCKET_ERROR) {
    RefreshLocalAddress();
    RefreshPeerAddress();
  }
  return result;
}

int TIdSocketHandle::ReceiveFromPeer(void* ABuffer, int ALength, int AFlags, std::string& VIP,
                                     int& VPort) {
  return GlobalStack->ReceiveFromSocket(FSocketId, ABuffer, ALength, AFlags, VIP, VPort);
}

// Closes any earlier socket first. The family comes from IPVersion, which must be set before this
// call.
void TIdSocketHandle::OpenSocket(int ASocketType, int AProtocol) {
  ShutdownAndClose();
  FSocketId = GlobalStack->NewSocketHandle(ASocketType, AProtocol, FIPVersion);
  FIsAllocated = true;
}

// A given port, or a range with an end at 0, means one bind with FPort; otherwise the range is
// searched. For example, a range of 6000-5000 raises the invalid range error.
void TIdSocketHandle::BindLocal() {
  if (FPort != 0 || FClientPortMin == 0 || FClientPortMax == 0) {
    if (!TryBindOnce()) {
      throw EIdCouldNotBindSocket();
    }
    return;
  }
  if (FClientPortMin > FClientPortMax) {
    throw EIdInvalidPortRange(
        Format("Invalid Port Range (%d - %d)", FClientPortMin, FClientPortMax));
  }
  if (!BindInPortRange()) {
    throw EIdCanNotBindPortInRange(
        Format("Can not bind in port range (%d - %d)", FClientPortMin, FClientPortMax));
  }
}

// An address in use gives false, so the range search can try the next port; any other error raises
// in CheckSocketResult.
bool TIdSocketHandle::TryBindOnce() {
  const int result = GlobalStack->BindSocket(FSocketId, FamilyOf(FIPVersion), FIP, FPort);
  if (GlobalStack->CheckSocketResult(result, {WSAEADDRINUSE})) {
    return false;
  }
  RefreshLocalAddress();
  return true;
}

// Tries ports from the top down: range 5000-5002 tries 5002, 5001, then 5000. When all are taken,
// FPort is left at the bottom of the range.
bool TIdSocketHandle::BindInPortRange() {
  for (int port = FClientPortMax; port >= FClientPortMin; --port) {
    FPort = port;
    if (TryBindOnce()) {
      return true;
    }
  }
  FPort = FClientPortMin;
  return false;
}

void TIdSocketHandle::AssignPeer(const std::string& AIP, int APort) {
  FRemoteIP = AIP;
  FRemotePort = APort;
}

// The family follows from the address text AcceptSocket writes into FIP, before
// RefreshLocalAddress reads the local address over it.
bool TIdSocketHandle::AcceptFrom(TIdStackSocketHandle AListener) {
  ClearAddresses(true);
  const TIdStackSocketHandle socket = GlobalStack->AcceptSocket(AListener, FIP, FPort);
  // An interrupted accept, or a listener that is gone (closed descriptors
  // report EBADF here), is no error of the accepting side.
  if (GlobalStack->CheckSocketResult(socket, {WSAEINTR, WSAENOTSOCK, WSAEBADF})) {
    return false;
  }
  FSocketId = socket;
  FIsAllocated = true;
  FIPVersion = TIdStack::IsIPv6Address(FIP) ? Id_IPv6 : Id_IPv4;
  RefreshLocalAddress();
  RefreshPeerAddress();
  return true;
}

// With an anti-freeze active, the wait is split so the application runs between selects. Waiting
// forever repeats selects of IdleTimeOut each; AMSec 1000 with IdleTimeOut 250 selects for 750,
// then for 250.
bool TIdSocketHandle::WaitReadableFor(int AMSec) {
  if (TIdAntiFreezeBase::AntiFreezeActive()) {
    const int idle = TIdAntiFreezeBase::GlobalAntiFreeze()->IdleTimeOut;
    if (AMSec == WaitForever) {
      while (!SelectReadable(idle)) {
      }
      return true;
    }
    if (AMSec > idle) {
      if (SelectReadable(AMSec - idle)) {
        return true;
      }
      AMSec = idle;
    }
  }
  return SelectReadable(AMSec);
}

// True only when the select counts exactly one ready socket, the only socket in the list.
bool TIdSocketHandle::SelectReadable(int AMSec) {
  if (!FIsAllocated) {
    throw EIdConnClosedGracefully();
  }
  std::unique_ptr<TIdSocketList> list = TIdSocketList::CreateSocketList();
  list->AddSocket(FSocketId);
  const bool result = GlobalStack->SelectSockets(list.get(), nullptr, nullptr, AMSec) == 1;
  TIdAntiFreezeBase::YieldToApplication(!result, false);
  return result;
}

int TIdSocketHandle::ReceiveData(void* ABuffer, int ALength, int AFlags) {
  return GlobalStack->ReceiveSocket(FSocketId, ABuffer, ALength, AFlags);
}

int TIdSocketHandle::SendData(const void* ABuffer, int ALength, int AFlags) {
  return GlobalStack->SendSocket(FSocketId, ABuffer, ALength, AFlags);
}

void TIdSocketHandle::SetOption(int ALevel, int AOption, const void* AValue, int ALength) {
  GlobalStack->CheckSocketResult(
      GlobalStack->WriteSocketOption(FSocketId, ALevel, AOption, AValue, ALength));
}

// Does not close the socket; callers with an open one close it first. AResetLocal false keeps the
// local address and port.
void TIdSocketHandle::ClearAddresses(bool AResetLocal) {
  FIsAllocated = false;
  FSocketId = Id_INVALID_SOCKET;
  if (AResetLocal) {
    FIP.clear();
    FPort = 0;
  }
  FRemoteIP.clear();
  FRemotePort = 0;
}

void TIdSocketHandle::RefreshLocalAddress() {
  int family = 0;
  GlobalStack->LocalAddressOf(FSocketId, family, FIP, FPort);
}

void TIdSocketHandle::RefreshPeerAddress() {
  int family = 0;
  GlobalStack->PeerAddressOf(FSocketId, family, FRemoteIP, FRemotePort);
}

// The socket goes non-blocking so the connect returns at once. An immediate success restores
// blocking mode and returns true; a connect still in progress returns false, with the socket left
// non-blocking for WaitConnectToPeer.
bool TIdSocketHandle::StartConnectToPeer(int AFamily) {
  GlobalStack->CheckSocketResult(GlobalStack->SetSocketBlocking(FSocketId, false));
  const int result = GlobalStack->ConnectSocket(FSocketId, AFamily, FRemoteIP, FRemotePort);
  if (result != Id_SOCKET_ERROR) {
    GlobalStack->CheckSocketResult(GlobalStack->SetSocketBlocking(FSocketId, true));
    RefreshLocalAddress();
    RefreshPeerAddress();
    return true;
  }
  // Still connecting; any other failure raises here.
  GlobalStack->CheckSocketResult(result, {WSAEINPROGRESS, WSAEWOULDBLOCK});
  return false;
}

// A result of 0 means the slice ended before the connect did, so the caller may wait again.
// Otherwise a pending error raises, and success restores blocking mode and reads the addresses
// back.
bool TIdSocketHandle::WaitConnectToPeer(int AMSec) {
  if (!FIsAllocated) {
    GlobalStack->RaiseSocketFailure(WSAENOTSOCK);
  }
  int error = 0;
  const int result = GlobalStack->AwaitConnect(FSocketId, AMSec, error);
  if (result == 0) {
    return false;
  }
  GlobalStack->CheckSocketResult(result);
  if (error != 0) {
    GlobalStack->RaiseSocketFailure(error);
  }
  GlobalStack->CheckSocketResult(GlobalStack->SetSocketBlocking(FSocketId, true));
  RefreshLocalAddress();
  RefreshPeerAddress();
  return true;
}
