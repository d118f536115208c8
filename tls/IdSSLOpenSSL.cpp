#include "tls/IdSSLOpenSSL.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "tls/IdSSLOpenSSLHeaders.h"

TIdSSLIOHandlerSocket::TIdSSLIOHandlerSocket(TComponent* AOwner)
    : TIdIOHandlerSocket(AOwner), FSSLOptions(std::make_unique<TIdSSLOptions>()) {}

// The base destructor cannot reach this class's CloseHandler, and the TLS
// connection must be shut down while its socket is still open.
TIdSSLIOHandlerSocket::~TIdSSLIOHandlerSocket() {
  CloseHandler();
}

void TIdSSLIOHandlerSocket::FreeTls() {
  FSSLSocket.reset();
  if (!FIsPeer) FOwnedContext.reset();
  FContext = nullptr;
}

void TIdSSLIOHandlerSocket::PrepareAccepted() {
  TIdIOHandlerSocket::PrepareAccepted();
  try {
    FSSLSocket = std::make_unique<TIdSSLSocket>(this);
    if (FContext == nullptr) throw EIdOSSLAcceptError();
    FSSLSocket->TlsAccept(SocketBinding()->SocketId(), FContext);
  } catch (...) {
    CloseHandler();
    throw;
  }
}

void TIdSSLIOHandlerSocket::CloseHandler() {
  FreeTls();
  TIdIOHandlerSocket::CloseHandler();
}

void TIdSSLIOHandlerSocket::ConnectTo(const std::string& AHost, int APort,
                                      const std::string& ABoundIP, int ABoundPort,
                                      int ABoundPortMin, int ABoundPortMax, int ATimeout) {
  // A TLS connection left from an earlier socket must go before that socket
  // is replaced, or its close_notify would reach the new one.
  FreeTls();
  {
    // The SOCKS negotiation inside the plain connect talks to the proxy,
    // which speaks no TLS: its bytes go over the bare socket.
    TPlainScope plain(FNegotiatingPlain);
    TIdIOHandlerSocket::ConnectTo(AHost, APort, ABoundIP, ABoundPort, ABoundPortMin, ABoundPortMax,
                                  ATimeout);
  }
  FConnectedHost = AHost;
  FConnectTimeout = ATimeout;
  NotifyBeforeTls();
  try {
    PrepareClientContext();
  } catch (const EIdOSSLCouldNotLoadSSLLibrary&) {
    if (!FPlainTransfer) throw;
  }
  if (!FPlainTransfer) StartTls();
}

void TIdSSLIOHandlerSocket::OpenHandler() {
  if (!FIsPeer) FreeTls();
  TIdIOHandlerSocket::OpenHandler();
}

bool TIdSSLIOHandlerSocket::WaitReadable(int AMSec) {
  if (IsPlain() || FSSLSocket == nullptr || FSSLSocket->ConnectionHandle() == nullptr) {
    return TIdIOHandlerSocket::WaitReadable(AMSec);
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(AMSec, 0));
  for (;;) {
    if (FSSLSocket->ReadReady()) return true;
    int left = AMSec;  // a negative wait has no limit
    if (AMSec >= 0) {
      const auto rest = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      left = int(std::max<int64_t>(rest.count(), 0));
    }
    // Nothing new on the socket within the time left: no record completed.
    if (!TIdIOHandlerSocket::WaitReadable(left)) return false;
  }
}

int TIdSSLIOHandlerSocket::ReceiveBytes(void* ABuffer, int ALength) {
  if (IsPlain()) return TIdIOHandlerSocket::ReceiveBytes(ABuffer, ALength);
  return TlsReceive(ABuffer, ALength);
}

int TIdSSLIOHandlerSocket::SendBytes(const void* ABuffer, int ALength) {
  if (IsPlain()) return TIdIOHandlerSocket::SendBytes(ABuffer, ALength);
  return TlsSend(ABuffer, ALength);
}

void TIdSSLIOHandlerSocket::NotifyBeforeTls() {
  if (OnBeforeTlsConnect) OnBeforeTlsConnect(this);
}

void TIdSSLIOHandlerSocket::ReportStatusInfo(const std::string& AMsg) {
  if (OnStatusInfo) OnStatusInfo(AMsg);
}

void TIdSSLIOHandlerSocket::AskPassword(std::string& VPassword) {
  if (OnGetPassword) OnGetPassword(VPassword);
}

bool TIdSSLIOHandlerSocket::CheckPeer(TIdX509* ACertificate) {
  return OnVerifyPeer ? OnVerifyPeer(ACertificate) : true;
}

// Without a TLS connection nothing is read or sent: falling back to the
// plain socket would leak data the caller meant to protect.
int TIdSSLIOHandlerSocket::TlsReceive(void* ABuffer, int ALength) {
  if (!HandlerConnected()) throw EIdClosedSocket();
  if (FSSLSocket == nullptr) throw EIdOSSLTransferError("SSL read", "no TLS session");
  return CheckTlsResult(FSSLSocket->Receive(ABuffer, ALength), "SSL read");
}

int TIdSSLIOHandlerSocket::TlsSend(const void* ABuffer, int ALength) {
  if (!HandlerConnected()) throw EIdClosedSocket();
  if (FSSLSocket == nullptr) throw EIdOSSLTransferError("SSL write", "no TLS session");
  return CheckTlsResult(FSSLSocket->Send(ABuffer, ALength), "SSL write");
}

// A failure of the socket itself goes back as -1 with its errno, so that
// the connection reports it by its number like on a plain socket (a reset
// peer stays a reset peer). A failure inside TLS has no such number: it is
// raised here with OpenSSL's reason.
int TIdSSLIOHandlerSocket::CheckTlsResult(int AResult, const char* AOperation) {
  if (AResult > 0 || !FSSLSocket->LastCallFailed()) return AResult;
  if (FSSLSocket->FailureErrno() != 0) {
    errno = FSSLSocket->FailureErrno();
    return -1;
  }
  throw EIdOSSLTransferError(AOperation, FSSLSocket->FailureReason());
}

// A failed handshake leaves no TLS connection behind: a later attempt
// must run a handshake of its own rather than find a connection that
// never worked.
void TIdSSLIOHandlerSocket::StartTls() {
  if (FSSLSocket != nullptr) return;
  if (FContext == nullptr) throw EIdOSSLCouldNotLoadSSLLibrary();
  auto socket = std::make_unique<TIdSSLSocket>(this);
  socket->HostName = FVerifyHostName.empty() ? FConnectedHost : FVerifyHostName;
  socket->HandshakeTimeout = FConnectTimeout;
  socket->TlsConnect(SocketBinding()->SocketId(), FContext);
  FSSLSocket = std::move(socket);
}

void TIdSSLIOHandlerSocket::SetPlainTransfer(bool AValue) {
  if (!AValue && HandlerConnected()) StartTls();
  FPlainTransfer = AValue;
}

void TIdSSLIOHandlerSocket::SetPeerContext(TIdSSLContext* AContext) {
  FOwnedContext.reset();
  FContext = AContext;
  FIsPeer = true;
}

void TIdSSLIOHandlerSocket::PrepareClientContext() {
  FOwnedContext = std::make_unique<TIdSSLContext>();
  FContext = FOwnedContext.get();
  FContext->OwnerHandler = this;
  FContext->CopyOptions(*FSSLOptions);
  FContext->VerifyOn = bool(OnVerifyPeer);
  FContext->StatusInfoOn = bool(OnStatusInfo);
  FContext->ConfigureContext(roleClient);
}
