// TIdIOHandlerSocket: the plain TCP transport, an I/O handler over one
// socket handle. It resolves, binds, connects (with an optional time
// limit) and lets a SOCKS negotiation run over the fresh connection.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tcp/IdIOHandler.h"
#include "tcp/IdSocketHandle.h"
#include "tcp/IdSocks.h"
#include "util/IdException.h"

// A receive or send on a handler without an open socket.
class EIdClosedSocket : public EIdException {
 public:
  using EIdException::EIdException;
  EIdClosedSocket() : EIdException("Disconnected.") {}
};
// "Connect timed out."
class EIdConnectTimeout : public EIdException {
 public:
  using EIdException::EIdException;
  EIdConnectTimeout() : EIdException("Connect timed out.") {}
};
// A connect that failed for a reason other than a socket error.
class EIdConnectException : public EIdException {
 public:
  using EIdException::EIdException;
};

class TIdIOHandlerSocket : public TIdIOHandler {
 public:
  explicit TIdIOHandlerSocket(TComponent* AOwner = nullptr);
  ~TIdIOHandlerSocket() override;

  // Created (and owned) on first use when none is set.
  TIdSocksInfo* SocksInfo();
  // Null forgets the current object. An object with a component owner is
  // referenced (and forgotten when destroyed); the settings of one without
  // an owner are copied into the handler's own object.
  void SetSocksInfo(TIdSocksInfo* AValue);
  bool UseNagle() const { return FUseNagle; }
  void SetUseNagle(bool AValue);
  // The families a connect may use (curl's -4 and -6); both by default.
  TIdIPResolve IPResolve = irAny;
  // The socket handle, created by the first OpenHandler; a connect that
  // races several addresses replaces it with the winner's.
  TIdSocketHandle* SocketBinding() const { return FSocketBinding.get(); }

  void CloseHandler() override;
  void ConnectTo(const std::string& AHost, int APort, const std::string& ABoundIP, int ABoundPort,
                 int ABoundPortMin, int ABoundPortMax, int ATimeout) override;
  bool HandlerConnected() override;
  void OpenHandler() override;
  bool WaitReadable(int AMSec) override;
  int ReceiveBytes(void* ABuffer, int ALength) override;
  int SendBytes(const void* ABuffer, int ALength) override;

  // TCP_NODELAY on the open socket: 0 with Nagle's algorithm, 1 without.
  void ApplyNagle(bool AValue);

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Connects within ATimeout ms (WaitForever: no limit), in slices between
  // which the application may run; closes the handler and raises
  // EIdConnectTimeout "Connect timed out." when the time is up.
  virtual void ConnectWithTimeLimit(int ATimeout);

 private:
  // The local address and port (or port range) a socket is bound to.
  struct TLocalBinding {
    std::string IP;
    int Port;
    int PortMin;
    int PortMax;
  };

  void UseSocksInfo(TIdSocksInfo* AValue);
  std::vector<TIdAddress> PeerAddresses(const std::string& AHost, const std::string& ABoundIP);
  static std::vector<TIdAddress> InterleaveFamilies(const std::vector<TIdAddress>& AAddresses);
  void PrepareSocket(TIdSocketHandle& AHandle, const TIdAddress& AAddress, int APort,
                     const TLocalBinding& ALocal);
  void ConnectToAddress(const TIdAddress& AAddress, int APort, const TLocalBinding& ALocal,
                        int ATimeout);
  void ConnectToFirstOf(const std::vector<TIdAddress>& AAddresses, int APort,
                        const TLocalBinding& ALocal, int ATimeout);
  static void DeferLocalPort(TIdSocketHandle& AHandle);
  static int ConnectSliceMs();

  std::unique_ptr<TIdSocketHandle> FSocketBinding;
  std::unique_ptr<TIdSocksInfo> FOwnedSocksInfo;
  TIdSocksInfo* FSocksInfo = nullptr;
  bool FUseNagle = true;
};
