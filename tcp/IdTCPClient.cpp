/*
 * Connects the client through its I/O handler, creating and owning a socket handler when none is
 * set, then attaches any intercept and reports the connection by status and OnConnected; a failure
 * closes the socket and rethrows. ConnectAndReadAll chains connect, read-until-closed and close.
 */
#include "tcp/IdTCPClient.h"

#include "base/ScopeExit.h"
#include "tcp/IdIOHandlerSocket.h"

TIdTCPClient::TIdTCPClient(TComponent* AOwner) : TIdTCPConnection(AOwner) {}

void TIdTCPClient::AssignHost(const std::string& AValue) {
  FHost = AValue;
}

void TIdTCPClient::AssignPort(int AValue) {
  FPort = AValue;
}

void TIdTCPClient::NotifyConnected() {
  if (OnConnected) OnConnected(this);
}

void TIdTCPClient::EstablishConnection(int ATimeout) {
  if (IOHandler() == nullptr) {
    auto handler = Owned<TIdIOHandlerSocket>(this);
    SetIOHandler(handler);
    handler->OnStatus = OnStatus;
    SetOwnsIOHandler(true);
  } else if (IOHandler()->HandlerConnected()) {
    throw EIdAlreadyConnected();
  }
  try {
    IOHandler()->OpenHandler();
    // Clears input buffered and the peer-closed flag left from an earlier connection.
    ResetForConnect();
    if (SocketHandler() != nullptr) SocketHandler()->IPResolve = IPResolve;
    IOHandler()->ConnectTo(Host(), Port(), BoundIP, BoundPort, LocalPortLow, LocalPortHigh,
                           ATimeout);
    if (Intercept() != nullptr) Intercept()->AttachConnection(this);
    ReportStatus(stConnected, {Host()});
    NotifyConnected();
  } catch (...) {
    // Only the socket closes; a handler created above stays set and owned.
    CloseSocketOnly();
    throw;
  }
}

std::string TIdTCPClient::ConnectAndReadAll() {
  // Closes, and frees an owned handler, even when connecting or reading throws.
  TScopeExit close([this] { CloseConnection(); });
  EstablishConnection(-1);
  return ReadUntilClosed();
}
