// TIdSocketHandle: one operating-system socket with its local and remote
// addresses.
//
// Open, bind (to a fixed port or to the first free port of a range),
// connect, wait until readable, receive, send, set options, shut down and
// close; every call goes through GlobalStack.
#pragma once

#include <string>

#include "base/Collection.h"
#include "stack/IdStack.h"
#include "util/IdException.h"

class EIdSocketHandleError : public EIdException {
 public:
  using EIdException::EIdException;
};
// "Could not bind socket. Address and port are already in use."
class EIdCouldNotBindSocket : public EIdSocketHandleError {
 public:
  using EIdSocketHandleError::EIdSocketHandleError;
  EIdCouldNotBindSocket()
      : EIdSocketHandleError("Could not bind socket. Address and port are already in use.") {}
};
// "Can not bind in port range (%d - %d)"
class EIdCanNotBindPortInRange : public EIdSocketHandleError {
 public:
  using EIdSocketHandleError::EIdSocketHandleError;
};
// "Invalid Port Range (%d - %d)"
class EIdInvalidPortRange : public EIdSocketHandleError {
 public:
  using EIdSocketHandleError::EIdSocketHandleError;
};

// "Connection Closed Gracefully.": a readability wait on a handle without an
// open socket. Defined here, at the lowest layer that raises it; the
// connection raises it too.
class EIdConnClosedGracefully : public EIdSilentException {
 public:
  using EIdSilentException::EIdSilentException;
  EIdConnClosedGracefully() : EIdSilentException("Connection Closed Gracefully.") {}
};

class TIdSocketHandle : public TCollectionItem {
 public:
  explicit TIdSocketHandle(TCollection* ACollection = nullptr);
  // Shuts down and closes an open socket.
  ~TIdSocketHandle() override;

  // From another TIdSocketHandle: IP, Port, RemoteIP and RemotePort.
  void Assign(const TPersistent* ASource) override;

  // Stops sending and closes the socket, when one is open; the results of
  // both calls are not examined.
  virtual void ShutdownAndClose();
  // A blocking connect to RemoteIP:RemotePort; the result is the sockets
  // interface's (-1 on failure, for CheckSocketResult). On success IP, Port,
  // RemoteIP and RemotePort are read back from the socket.
  virtual int ConnectToPeer(int AFamily);
  virtual int ReceiveFromPeer(void* ABuffer, int ALength, int AFlags, std::string& VIP, int& VPort);

  // Closes any open socket, then opens a new one of the family of
  // IPVersion (EIdInvalidSocket when none can be made). The addresses stay
  // as they are.
  void OpenSocket(int ASocketType = Id_SOCK_STREAM, int AProtocol = 0);
  // Binds to IP:Port, or, when Port is 0 and ClientPortMin and
  // ClientPortMax are both set, to the first free port from ClientPortMax
  // down to ClientPortMin. Raises EIdCouldNotBindSocket,
  // EIdInvalidPortRange or EIdCanNotBindPortInRange.
  void BindLocal();
  // One bind to IP:Port: False when the address is in use; any other error
  // raises EIdSocketError.
  bool TryBindOnce();
  bool BindInPortRange();
  void AssignPeer(const std::string& AIP, int APort);
  // Accepts a connection from a listening socket: False when the accept was
  // interrupted or the listener is gone.
  bool AcceptFrom(TIdStackSocketHandle AListener);
  // True when data (or the peer's close) can be read within AMSec
  // (WaitForever: no limit), in slices while an anti-freeze is active.
  // Raises EIdConnClosedGracefully without an open socket.
  bool WaitReadableFor(int AMSec);
  bool SelectReadable(int AMSec);
  // Count, 0 when the peer closed, -1 on failure (LastSocketError).
  int ReceiveData(void* ABuffer, int ALength, int AFlags);
  // Count or -1. A send to a peer that has gone fails with -1 (never
  // SIGPIPE).
  int SendData(const void* ABuffer, int ALength, int AFlags);
  // Raises EIdSocketError when the option cannot be set.
  void SetOption(int ALevel, int AOption, const void* AValue, int ALength);
  // Forgets the socket (without closing it) and the remote address, and the
  // local one too when AResetLocal.
  void ClearAddresses(bool AResetLocal);
  void RefreshLocalAddress();
  void RefreshPeerAddress();

  // Connect with a time limit.
  //
  // A blocking connect running in a second thread is not ended on this
  // platform by closing its socket, so a time-limited connect runs in the
  // caller's thread instead, in slices the caller controls:
  //
  //   if (!Binding.StartConnectToPeer(Id_PF_INET)) {
  //     while (!Binding.WaitConnectToPeer(slice)) {   // raises on failure
  //       YieldToApplication(True, False);
  //       if (time is up) { close the handler (ShutdownAndClose);
  //                         raise EIdConnectTimeout "Connect timed out."; }
  //     }
  //   }
  //
  // StartConnectToPeer begins the connect without waiting: True when it
  // completed at once, False while it proceeds; a failure at once raises
  // EIdSocketError (10061 "Connection refused." and so on).
  // WaitConnectToPeer waits up to AMSec (WaitForever: no limit; it returns
  // as soon as the connect ends, not at the end of the slice): False while
  // the connect still proceeds; True when it succeeded; a failed connect
  // raises EIdSocketError with its number and text. On success the socket is
  // blocking again and IP, Port, RemoteIP, RemotePort are read back, as
  // after ConnectToPeer.
  bool StartConnectToPeer(int AFamily);
  bool WaitConnectToPeer(int AMSec);

  // The family of the socket OpenSocket opens and of the addresses it binds
  // and connects to; an accepted socket's family.
  TIdIPVersion IPVersion() const { return FIPVersion; }
  void SetIPVersion(TIdIPVersion AValue) { FIPVersion = AValue; }
  const std::string& IP() const { return FIP; }
  void SetIP(std::string AValue) { FIP = std::move(AValue); }
  int Port() const { return FPort; }
  void SetPort(int AValue) { FPort = AValue; }
  int ClientPortMin() const { return FClientPortMin; }
  void SetClientPortMin(int AValue) { FClientPortMin = AValue; }
  int ClientPortMax() const { return FClientPortMax; }
  void SetClientPortMax(int AValue) { FClientPortMax = AValue; }
  TIdStackSocketHandle SocketId() const { return FSocketId; }
  bool IsAllocated() const { return FIsAllocated; }
  const std::string& RemoteIP() const { return FRemoteIP; }
  int RemotePort() const { return FRemotePort; }

 private:
  std::string FIP;
  int FPort = 0;
  int FClientPortMin = 0;
  int FClientPortMax = 0;
  TIdIPVersion FIPVersion = Id_IPv4;
  TIdStackSocketHandle FSocketId = Id_INVALID_SOCKET;
  bool FIsAllocated = false;
  std::string FRemoteIP;
  int FRemotePort = 0;
};
