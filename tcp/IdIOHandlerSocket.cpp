#include "tcp/IdIOHandlerSocket.h"

#include <algorithm>
#include <chrono>

#include <netinet/in.h>

#include "base/CaseText.h"
#include "stack/IdStack.h"
#include "tcp/ConnectRace.h"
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
  const TLocalBinding local{ABoundIP, ABoundPort, ABoundPortMin, ABoundPortMax};

  const std::vector<TIdAddress> addresses = PeerAddresses(targetHost, ABoundIP);
  if (addresses.size() == 1) {
    ConnectToAddress(addresses.front(), targetPort, local, ATimeout);
  } else {
    ConnectToFirstOf(addresses, targetPort, local, ATimeout);
  }
  // A time limit on the connect also bounds each wait for the proxy's
  // replies: the connection stands only once the negotiation is done.
  if (FSocksInfo != nullptr) {
    FSocksInfo->NegotiateSocks(AHost, APort, ATimeout > 0 ? ATimeout : WaitForever);
  }
}

// The addresses to try for a host: an address text (an IPv6 one also in
// brackets, as URLs and proxy settings write it) is its own; localhost is
// the loopback address without a lookup; a name is looked up, and its
// addresses of both families take turns, IPv6 first (RFC 8305 4). Only the
// families IPResolve allows, and only the family of a given local address.
std::vector<TIdAddress> TIdIOHandlerSocket::PeerAddresses(const std::string& AHost,
                                                          const std::string& ABoundIP) {
  TIdIPResolve resolve = IPResolve;
  if (TIdStack::IsIPAddress(ABoundIP)) resolve = irIPv4;
  if (TIdStack::IsIPv6Address(ABoundIP)) resolve = irIPv6;

  std::vector<TIdAddress> addresses;
  const std::string literal(WithoutBrackets(AHost));
  if (TIdStack::IsIPv6Address(literal)) {
    addresses.push_back({Id_IPv6, literal});
  } else if (TIdStack::IsIPAddress(AHost)) {
    addresses.push_back({Id_IPv4, AHost});
  } else {
    ReportStatus(stResolving, {AHost});
    if (!SameText(AHost, "LOCALHOST")) {
      return InterleaveFamilies(GlobalStack->HostToAddresses(AHost, resolve));
    }
    addresses.push_back(resolve == irIPv6
                            ? TIdAddress{Id_IPv6, "::1"}
                            : TIdAddress{Id_IPv4, GlobalStack->ResolveHostName(AHost)});
  }
  const bool allowed =
      resolve == irAny || (resolve == irIPv4) == (addresses[0].IPVersion == Id_IPv4);
  if (!allowed) GlobalStack->RaiseSocketFailure(WSAHOST_NOT_FOUND);
  return addresses;
}

std::vector<TIdAddress> TIdIOHandlerSocket::InterleaveFamilies(
    const std::vector<TIdAddress>& AAddresses) {
  std::vector<TIdAddress> families[2];
  for (const TIdAddress& address : AAddresses) {
    families[address.IPVersion == Id_IPv6 ? 0 : 1].push_back(address);
  }
  std::vector<TIdAddress> result;
  for (size_t i = 0; result.size() < AAddresses.size(); ++i) {
    for (const std::vector<TIdAddress>& family : families) {
      if (i < family.size()) result.push_back(family[i]);
    }
  }
  return result;
}

// Opens the handle's socket in the address's family, binds it as asked and
// addresses it to the peer.
void TIdIOHandlerSocket::PrepareSocket(TIdSocketHandle& AHandle, const TIdAddress& AAddress,
                                       int APort, const TLocalBinding& ALocal) {
  AHandle.SetIPVersion(AAddress.IPVersion);
  AHandle.OpenSocket(Id_SOCK_STREAM, 0);
  AHandle.SetIP(ALocal.IP);
  AHandle.SetPort(ALocal.Port);
  AHandle.SetClientPortMin(ALocal.PortMin);
  AHandle.SetClientPortMax(ALocal.PortMax);
  if (ALocal.Port == 0) DeferLocalPort(AHandle);
  AHandle.BindLocal();
  AHandle.AssignPeer(AAddress.IP, APort);
  const int32_t noDelay = FUseNagle ? 0 : 1;
  AHandle.SetOption(Id_IPPROTO_TCP, Id_TCP_NODELAY, &noDelay, sizeof noDelay);
}

// One address: the socket binding connects to it, in this thread, within
// the time limit when there is one.
void TIdIOHandlerSocket::ConnectToAddress(const TIdAddress& AAddress, int APort,
                                          const TLocalBinding& ALocal, int ATimeout) {
  PrepareSocket(*FSocketBinding, AAddress, APort, ALocal);
  ReportStatus(stConnecting, {FSocketBinding->RemoteIP()});
  if (ATimeout != -1 && ATimeout != 0) {
    ConnectWithTimeLimit(ATimeout);
  } else if (TIdAntiFreezeBase::AntiFreezeActive()) {
    ConnectWithTimeLimit(120000);
  } else {
    GlobalStack->CheckSocketResult(FSocketBinding->ConnectToPeer(FamilyOf(AAddress.IPVersion)));
  }
}

// Several addresses: they race (ConnectRace.h), and the winner's socket
// becomes the socket binding. The time limit bounds the whole race.
void TIdIOHandlerSocket::ConnectToFirstOf(const std::vector<TIdAddress>& AAddresses, int APort,
                                          const TLocalBinding& ALocal, int ATimeout) {
  int timeout = ATimeout;
  if (ATimeout == -1 || ATimeout == 0) {
    timeout = TIdAntiFreezeBase::AntiFreezeActive() ? 120000 : WaitForever;
  }
  TConnectRace race(AAddresses, [&](const TIdAddress& AAddress) {
    auto handle = std::make_unique<TIdSocketHandle>();
    PrepareSocket(*handle, AAddress, APort, ALocal);
    return handle;
  });
  race.OnAttempt = [this](const TIdAddress& AAddress) {
    ReportStatus(stConnecting, {AAddress.IP});
  };
  race.OnIdle = [] { TIdAntiFreezeBase::YieldToApplication(true, false); };
  std::unique_ptr<TIdSocketHandle> winner = race.Run(timeout, ConnectSliceMs());
  if (!winner) {
    CloseHandler();
    throw EIdConnectTimeout();
  }
  FSocketBinding->ShutdownAndClose();
  FSocketBinding = std::move(winner);
}

// Lets the kernel pick the local port of a port-0 bind at connect time,
// when it knows the peer: a port picked at bind time must be unique on its
// own, so many short connections would run out of ports held in TIME_WAIT.
// The connect then reads the chosen port back. Only a hint: a kernel
// without the option picks the port at bind time as before.
void TIdIOHandlerSocket::DeferLocalPort(TIdSocketHandle& AHandle) {
  const int on = 1;
  GlobalStack->WriteSocketOption(AHandle.SocketId(), IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on,
                                 sizeof(on));
}

// A blocking connect in a second thread cannot be cut short on this
// platform by closing its socket, so the connect runs without blocking in
// this thread, and the wait for its end is cut into slices. No thread is
// involved, and a connect that ends is noticed at once rather than at the
// end of its slice.
int TIdIOHandlerSocket::ConnectSliceMs() {
  if (TIdAntiFreezeBase::AntiFreezeActive()) {
    return std::min(TIdAntiFreezeBase::GlobalAntiFreeze()->IdleTimeOut, kConnectSliceMs);
  }
  return kConnectSliceMs;
}

void TIdIOHandlerSocket::ConnectWithTimeLimit(int ATimeout) {
  const int slice = ConnectSliceMs();
  if (FSocketBinding->StartConnectToPeer(FamilyOf(FSocketBinding->IPVersion()))) return;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    int wait = slice;
    if (ATimeout != WaitForever) {
      auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - start);
      int64_t left = int64_t(ATimeout) - elapsed.count();
      if (left <= 0) {
        CloseHandler();
        throw EIdConnectTimeout();
      }
      wait = int(std::min<int64_t>(slice, left));
    }
    if (FSocketBinding->WaitConnectToPeer(wait)) return;
    TIdAntiFreezeBase::YieldToApplication(true, false);
  }
}

// ---- transfer

bool TIdIOHandlerSocket::WaitReadable(int AMSec) {
  if (!FSocketBinding) throw EIdConnClosedGracefully();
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
