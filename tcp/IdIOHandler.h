// TIdIOHandler: the abstract transport of a connection.
//
// A connection never touches a socket: it asks its I/O handler to connect,
// wait until readable, receive, send and close.
#pragma once

#include <string>

#include "tcp/IdComponent.h"

class TIdIOHandler : public TIdComponent {
 public:
  explicit TIdIOHandler(TComponent* AOwner = nullptr);
  // Closes the handler first. A destructor cannot reach a descendant's
  // override, so a descendant that overrides CloseHandler calls its own
  // CloseHandler in its destructor.
  ~TIdIOHandler() override;

  // A hook for accepted (server-side) connections; does nothing here.
  virtual void PrepareAccepted();
  // IsOpen becomes False.
  virtual void CloseHandler();
  // Connects to AHost:APort, bound to ABoundIP:ABoundPort or to the first
  // free port of ABoundPortMin..ABoundPortMax; ATimeout in ms (-1 or 0: no
  // limit of its own). Does nothing here.
  virtual void ConnectTo(const std::string& AHost, int APort, const std::string& ABoundIP,
                         int ABoundPort, int ABoundPortMin, int ABoundPortMax, int ATimeout);
  // IsOpen here; the socket handler looks at its socket.
  virtual bool HandlerConnected();
  // IsOpen becomes True.
  virtual void OpenHandler();
  // True when data (or a close) can be read within AMSec (WaitForever: no
  // limit).
  virtual bool WaitReadable(int AMSec) = 0;
  // Bytes received, 0 when the peer closed, -1 on error.
  virtual int ReceiveBytes(void* ABuffer, int ALength) = 0;
  // Bytes sent, -1 on error.
  virtual int SendBytes(const void* ABuffer, int ALength) = 0;

  bool IsOpen() const { return FIsOpen; }

 protected:
  bool FIsOpen = false;
};
