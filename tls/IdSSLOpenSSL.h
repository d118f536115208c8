// TIdSSLIOHandlerSocket: the TLS transport. After the plain TCP connect
// (and any SOCKS negotiation) it makes an OpenSSL context from SSLOptions
// and runs the client handshake; from then on every receive and send goes
// through OpenSSL. PlainTransfer lets the same handler carry plain bytes and
// start TLS in the middle of a connection (after a proxy tunnel is open).
//
// A client always verifies the server: its chain must lead to a trusted
// root (the system's default roots and SSLOptions.RootCertFile) and its
// certificate must be issued for VerifyHostName, or, when that is empty, for
// the host given to ConnectTo.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tcp/IdIOHandlerSocket.h"
#include "tls/IdSSLContext.h"
#include "tls/IdSSLExceptions.h"
#include "tls/IdSSLOptions.h"
#include "tls/IdSSLSocket.h"
#include "tls/IdX509.h"

using TCallbackEvent = std::function<void(const std::string& Msg)>;
using TPasswordEvent = std::function<void(std::string& Password)>;
using TVerifyPeerEvent = std::function<bool(TIdX509* Certificate)>;
// OnBeforeTlsConnect: the handler is the only parameter.
using TIdBeforeTlsEvent = std::function<void(TObject* ASender)>;

class TIdSSLIOHandlerSocket : public TIdIOHandlerSocket {
 public:
  explicit TIdSSLIOHandlerSocket(TComponent* AOwner = nullptr);
  ~TIdSSLIOHandlerSocket() override;

  // ---- I/O handler slots
  // The inherited step, then the server handshake with the context given by
  // SetPeerContext; on failure the handler closes and the failure goes on.
  void PrepareAccepted() override;
  // Frees the TLS connection (sending close_notify) and the context, then
  // closes the socket.
  void CloseHandler() override;
  // The plain connect, OnBeforeTlsConnect, a fresh context from SSLOptions
  // (a missing OpenSSL is ignored while PlainTransfer is true), then the
  // handshake unless PlainTransfer is true. ATimeout also limits every
  // handshake on the connection, here or at a later switch to TLS.
  void ConnectTo(const std::string& AHost, int APort, const std::string& ABoundIP, int ABoundPort,
                 int ABoundPortMin, int ABoundPortMax, int ATimeout) override;
  void OpenHandler() override;
  // True when the next receive returns without waiting: decrypted bytes
  // are buffered (a smaller read left them; the socket alone would not show
  // them), or a whole record arrived within AMSec. Bytes that make no
  // record yet, and handshake messages such as session tickets, do not
  // count, so a receive after a true result never blocks on the peer.
  bool WaitReadable(int AMSec) override;
  // Plain socket I/O while PlainTransfer is true (and while a SOCKS proxy
  // is negotiated during ConnectTo), TLS otherwise. A count, 0 for a close,
  // or -1 with errno for a failed socket; a failure inside TLS raises
  // EIdOSSLTransferError with OpenSSL's reason, as does a call while no TLS
  // connection exists.
  int ReceiveBytes(void* ABuffer, int ALength) override;
  int SendBytes(const void* ABuffer, int ALength) override;

  // ---- own slots
  virtual void NotifyBeforeTls();
  virtual void ReportStatusInfo(const std::string& AMsg);
  virtual void AskPassword(std::string& VPassword);
  // OnVerifyPeer's answer; true when unassigned.
  virtual bool CheckPeer(TIdX509* ACertificate);
  virtual int TlsReceive(void* ABuffer, int ALength);
  virtual int TlsSend(const void* ABuffer, int ALength);
  // The client handshake on the connected socket, unless a TLS connection
  // exists already. A failed handshake leaves none.
  virtual void StartTls();

  TIdSSLOptions* SSLOptions() const { return FSSLOptions.get(); }
  // Copies the settings; the handler keeps its own record.
  void SetSSLOptions(const TIdSSLOptions* AValue) { FSSLOptions->Assign(AValue); }

  bool PlainTransfer() const { return FPlainTransfer; }
  // False on a connected handler starts TLS first (raising "Could not load
  // SSL library." when no context could be made, or the handshake's error,
  // leaving the value unchanged); true only bypasses an existing TLS
  // connection.
  void SetPlainTransfer(bool AValue);

  // The name the server's certificate must carry and that is sent as SNI.
  // Empty means the host given to ConnectTo. The HTTP client sets it to the
  // request's host when TLS starts inside a proxy tunnel, where ConnectTo
  // named the proxy.
  const std::string& VerifyHostName() const { return FVerifyHostName; }
  void SetVerifyHostName(std::string AValue) { FVerifyHostName = std::move(AValue); }

  // True for handlers of accepted connections, whose context belongs to the
  // server: SetPeerContext gives it and sets IsPeer.
  bool IsPeer() const { return FIsPeer; }
  void SetPeerContext(TIdSSLContext* AContext);

  TIdSSLContext* SSLContext() const { return FContext; }
  TIdSSLSocket* SSLSocket() const { return FSSLSocket.get(); }

  TCallbackEvent OnStatusInfo;
  TPasswordEvent OnGetPassword;
  TVerifyPeerEvent OnVerifyPeer;
  TIdBeforeTlsEvent OnBeforeTlsConnect;

 private:
  // Sets a flag for one scope.
  class TPlainScope {
   public:
    explicit TPlainScope(bool& AFlag) : FFlag(AFlag) { FFlag = true; }
    ~TPlainScope() { FFlag = false; }
    TPlainScope(const TPlainScope&) = delete;
    TPlainScope& operator=(const TPlainScope&) = delete;

   private:
    bool& FFlag;
  };

  void PrepareClientContext();
  void FreeTls();
  bool IsPlain() const { return FPlainTransfer || FNegotiatingPlain; }
  int CheckTlsResult(int AResult, const char* AOperation);

  TIdSSLContext* FContext = nullptr;
  std::unique_ptr<TIdSSLContext> FOwnedContext;
  std::unique_ptr<TIdSSLOptions> FSSLOptions;
  std::unique_ptr<TIdSSLSocket> FSSLSocket;
  bool FIsPeer = false;
  bool FPlainTransfer = false;
  bool FNegotiatingPlain = false;
  std::string FConnectedHost;
  int FConnectTimeout = 0;
  std::string FVerifyHostName;
};
