// TIdTCPClient: a connection that connects itself to a host and port.
#pragma once

#include <functional>
#include <string>

#include "tcp/IdTCPConnection.h"
#include "util/IdException.h"

// "Already connected."
class EIdAlreadyConnected : public EIdException {
 public:
  using EIdException::EIdException;
  EIdAlreadyConnected() : EIdException("Already connected.") {}
};

class TIdTCPClient : public TIdTCPConnection {
 public:
  explicit TIdTCPClient(TComponent* AOwner = nullptr);

  // Local address and port to bind before connecting; empty and 0 let the
  // system choose.
  std::string BoundIP;
  int BoundPort = 0;
  // A local port range (both set) for the bind; 0 in either means none.
  int LocalPortLow = 0;
  int LocalPortHigh = 0;
  // The address families a connect may use; handed to a socket I/O handler
  // at each connect.
  TIdIPResolve IPResolve = irAny;
  const std::string& Host() const { return FHost; }
  void SetHost(const std::string& AValue) { AssignHost(AValue); }
  int Port() const { return FPort; }
  void SetPort(int AValue) { AssignPort(AValue); }
  std::function<void(TObject* ASender)> OnConnected;

  virtual void AssignHost(const std::string& AValue);
  virtual void AssignPort(int AValue);
  virtual void NotifyConnected();
  // Connects to Host:Port within ATimeout ms (-1 or 0: no limit of its
  // own), creating a socket I/O handler when none is set. On failure the
  // socket is closed and the exception passes on.
  virtual void EstablishConnection(int ATimeout = -1);
  // Connects, reads until the peer closes and closes, also on failure.
  virtual std::string ConnectAndReadAll();

 private:
  std::string FHost;
  int FPort = 0;
};
