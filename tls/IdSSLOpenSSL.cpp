#include "tls/IdSSLOpenSSL.h"

#include <algorithm>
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
  TIdIOHandlerSocket::ConnectTo(AHost, APort, ABoundIP, ABoundPort, ABoundPortMin, ABoundPortMax,
                                ATimeout);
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
  if (FPlainTransfer || FSSLSocket == nullptr || FSSLSocket->ConnectionHandle() == nullptr) {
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
  if (FPlainTransfer) return TIdIOHandlerSocket::ReceiveBytes(ABuffer, ALength);
  return TlsReceive(ABuffer, ALength);
}

int TIdSSLIOHandlerSocket::SendBytes(const void* ABuffer, int ALength) {
  if (FPlainTransfer) return TIdIOHandlerSocket::SendBytes(ABuffer, ALength);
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
  if (!HandlerConnected()) throw EIdClosedSocket("Disconnected.");
  return FSSLSocket == nullptr ? -1 : FSSLSocket->Receive(ABuffer, ALength);
}

int TIdSSLIOHandlerSocket::TlsSend(const void* ABuffer, int ALength) {
  if (!HandlerConnected()) throw EIdClosedSocket("Disconnected.");
  return FSSLSocket == nullptr ? -1 : FSSLSocket->Send(ABuffer, ALength);
}

void TIdSSLIOHandlerSocket::StartTls() {
  if (FSSLSocket != nullptr) return;
  if (FContext == nullptr) throw EIdOSSLCouldNotLoadSSLLibrary();
  FSSLSocket = std::make_unique<TIdSSLSocket>(this);
  FSSLSocket->HostName = FVerifyHostName.empty() ? FConnectedHost : FVerifyHostName;
  FSSLSocket->HandshakeTimeout = FConnectTimeout;
  FSSLSocket->TlsConnect(SocketBinding()->SocketId(), FContext);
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
