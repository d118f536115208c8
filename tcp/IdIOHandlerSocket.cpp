#include "tcp/IdIOHandlerSocket.h"

#include <algorithm>
#include <chrono>

#include <netinet/in.h>

#include "stack/IdStack.h"
#include "tcp/IdAntiFreezeBase.h"

namespace {

// A time-limited connect checks for the end of the time (and lets an
// anti-freeze object run) at least this often.
constexpr int kConnectSliceMs = 125;

}  // namespace

TIdIOHandlerSocket::TIdIOHandlerSocket(TComponent* AOwner) : TIdIOHandler(AOwner) {}

TIdIOHandlerSocket::~TIdIOHandlerSocket() {
  CloseHandler();
  if (FSocksInfo != nullptr && FSocksInfo != FOwnedSocksInfo.get()) {
    FSocksInfo->RemoveFreeNotification(this);
  }
}

// ---- SOCKS settings

TIdSocksInfo* TIdIOHandlerSocket::SocksInfo() {
  if (FSocksInfo == nullptr) {
    FOwnedSocksInfo = std::make_unique<TIdSocksInfo>();
    UseSocksInfo(FOwnedSocksInfo.get());
  }
  return FSocksInfo;
}

void TIdIOHandlerSocket::UseSocksInfo(TIdSocksInfo* AValue) {
  FSocksInfo = AValue;
  if (AValue != nullptr) AValue->OwnerHandler = this;
}

void TIdIOHandlerSocket::SetSocksInfo(TIdSocksInfo* AValue) {
  if (AValue == FSocksInfo) {
    UseSocksInfo(AValue);
    return;
  }
  const bool referenced = FSocksInfo != nullptr && FSocksInfo != FOwnedSocksInfo.get();
  if (AValue == nullptr) {
    if (referenced) FSocksInfo->RemoveFreeNotification(this);
    FOwnedSocksInfo.reset();
    FSocksInfo = nullptr;
    return;
  }
  if (AValue->Owner() != nullptr) {
    if (referenced) FSocksInfo->RemoveFreeNotification(this);
    FOwnedSocksInfo.reset();
    AValue->FreeNotification(this);
    UseSocksInfo(AValue);
    return;
  }
  // An object without an owner belongs to the caller: copy its settings.
  if (referenced && FSocksInfo->Owner() != nullptr) {
    FSocksInfo->RemoveFreeNotification(this);
    FSocksInfo = nullptr;
  }
  SocksInfo()->Assign(AValue);
  UseSocksInfo(FSocksInfo);
}

void TIdIOHandlerSocket::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == opRemove && AComponent == FSocksInfo) FSocksInfo = nullptr;
  TIdIOHandler::Notification(AComponent, Operation);
}

// ---- Nagle

void TIdIOHandlerSocket::SetUseNagle(bool AValue) {
  if (AValue == FUseNagle) return;
  FUseNagle = AValue;
  ApplyNagle(AValue);
}

void TIdIOHandlerSocket::ApplyNagle(bool AValue) {
  if (!HandlerConnected()) return;
  int32_t noDelay = AValue ? 0 : 1;
  FSocketBinding->SetOption(Id_IPPROTO_TCP, Id_TCP_NODELAY, &noDelay, sizeof noDelay);
}

// ---- open, connect, close

void TIdIOHandlerSocket::OpenHandler() {
  TIdIOHandler::OpenHandler();
  if (!FSocketBinding) {
    FSocketBinding = std::make_unique<TIdSocketHandle>();
    return;
  }
  // Forgetting an open socket would leak it: close it first.
  FSocketBinding->ShutdownAndClose();
  FSocketBinding->ClearAddresses(true);
}

void TIdIOHandlerSocket::CloseHandler() {
  TIdIOHandler::CloseHandler();
  if (FSocketBinding) FSocketBinding->ShutdownAndClose();
}

bool TIdIOHandlerSocket::HandlerConnected() {
  return FSocketBinding && FSocketBinding->IsAllocated();
}

void TIdIOHandlerSocket::ConnectTo(const std::string& AHost, int APort, const std::string& ABoundIP,
                                   int ABoundPort, int ABoundPortMin, int ABoundPortMax,
                                   int ATimeout) {
  if (!FSocketBinding) FSocketBinding = std::make_unique<TIdSocketHandle>();
  // Through a proxy the socket connects to the proxy, which is then asked
  // for the real target.
  const bool viaSocks = FSocksInfo != nullptr && FSocksInfo->Version != svNoSocks;
  const std::string targetHost = viaSocks ? FSocksInfo->Host : AHost;
  const int targetPort = viaSocks ? FSocksInfo->Port : APort;

  FSocketBinding->OpenSocket(Id_SOCK_STREAM, 0);
  FSocketBinding->SetIP(ABoundIP);
  FSocketBinding->SetPort(ABoundPort);
  FSocketBinding->SetClientPortMin(ABoundPortMin);
  FSocketBinding->SetClientPortMax(ABoundPortMax);
  if (ABoundPort == 0) DeferLocalPort();
  FSocketBinding->BindLocal();

  if (!TIdStack::IsIPAddress(targetHost)) ReportStatus(stResolving, {targetHost});
  FSocketBinding->AssignPeer(GlobalStack->ResolveHostName(targetHost), targetPort);
  ApplyNagle(FUseNagle);
  ReportStatus(stConnecting, {FSocketBinding->RemoteIP()});

  if (ATimeout != -1 && ATimeout != 0) {
    ConnectWithTimeLimit(ATimeout);
  } else if (TIdAntiFreezeBase::AntiFreezeActive()) {
    ConnectWithTimeLimit(120000);
  } else {
    GlobalStack->CheckSocketResult(FSocketBinding->ConnectToPeer(Id_PF_INET));
  }
  // A time limit on the connect also bounds each wait for the proxy's
  // replies: the connection stands only once the negotiation is done.
  if (FSocksInfo != nullptr) {
    FSocksInfo->NegotiateSocks(AHost, APort, ATimeout > 0 ? ATimeout : WaitForever);
  }
}

// Lets the kernel pick the local port of a port-0 bind at connect time,
// when it knows the peer: a port picked at bind time must be unique on its
// own, so many short connections would run out of ports held in TIME_WAIT.
// The connect then reads the chosen port back. Only a hint: a kernel
// without the option picks the port at bind time as before.
void TIdIOHandlerSocket::DeferLocalPort() {
  const int on = 1;
  GlobalStack->WriteSocketOption(FSocketBinding->SocketId(), IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT,
                                 &on, sizeof(on));
}

// A blocking connect in a second thread cannot be cut short on this
// platform by closing its socket, so the connect runs without blocking in
// this thread, and the wait for its end is cut into slices. No thread is
// involved, and a connect that ends is noticed at once rather than at the
// end of its slice.
void TIdIOHandlerSocket::ConnectWithTimeLimit(int ATimeout) {
  int slice = kConnectSliceMs;
  if (TIdAntiFreezeBase::AntiFreezeActive()) {
    slice = std::min(TIdAntiFreezeBase::GlobalAntiFreeze()->IdleTimeOut, kConnectSliceMs);
  }
  if (FSocketBinding->StartConnectToPeer(Id_PF_INET)) return;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    int wait = slice;
    if (ATimeout != WaitForever) {
      auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - start);
      int64_t left = int64_t(ATimeout) - elapsed.count();
      if (left <= 0) {
        CloseHandler();
        throw EIdConnectTimeout("Connect timed out.");
      }
      wait = int(std::min<int64_t>(slice, left));
    }
    if (FSocketBinding->WaitConnectToPeer(wait)) return;
    TIdAntiFreezeBase::YieldToApplication(true, false);
  }
}

// ---- transfer

bool TIdIOHandlerSocket::WaitReadable(int AMSec) {
  if (!FSocketBinding) throw EIdConnClosedGracefully("Connection Closed Gracefully.");
  return FSocketBinding->WaitReadableFor(AMSec);
}

int TIdIOHandlerSocket::ReceiveBytes(void* ABuffer, int ALength) {
  if (!HandlerConnected()) throw EIdClosedSocket();
  return FSocketBinding->ReceiveData(ABuffer, ALength, 0);
}

int TIdIOHandlerSocket::SendBytes(const void* ABuffer, int ALength) {
  if (!HandlerConnected()) throw EIdClosedSocket();
  return FSocketBinding->SendData(ABuffer, ALength, 0);
}
