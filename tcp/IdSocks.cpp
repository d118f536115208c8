#include "tcp/IdSocks.h"

#include <cstdint>

#include "base/Assert.h"
#include "stack/IdStack.h"

namespace {

// Every name field of the protocol carries a one-byte length (SOCKS 5) or
// is built in a block that leaves 255 bytes for it (SOCKS 4A).
constexpr size_t kMaxNameLength = 255;

void CheckNameLength(const std::string& AName, const char* AMessage) {
  if (AName.size() > kMaxNameLength) throw EIdSocksNameTooLong(AMessage);
}

void AppendPort(std::string& ARequest, int APort) {
  uint16_t port = GlobalStack->HostToNet16(uint16_t(APort));
  ARequest.append(reinterpret_cast<const char*>(&port), sizeof port);
}

void AppendAddress(std::string& ARequest, const TIdInAddr& AAddress) {
  ARequest.append(reinterpret_cast<const char*>(AAddress.data()), AAddress.size());
}

[[noreturn]] void RaiseSocks4Reply(uint8_t ACode) {
  switch (ACode) {
    case 91:
      throw EIdSocksRequestFailed();
    case 92:
      throw EIdSocksRequestServerFailed();
    case 93:
      throw EIdSocksRequestIdentFailed();
    default:
      throw EIdSocksUnknownError();
  }
}

[[noreturn]] void RaiseSocks5Reply(uint8_t ACode) {
  switch (ACode) {
    case 1:
      throw EIdSocksServerGeneralError();
    case 2:
      throw EIdSocksServerPermissionError();
    case 3:
      throw EIdSocksServerNetUnreachableError();
    case 4:
      throw EIdSocksServerHostUnreachableError();
    case 5:
      throw EIdSocksServerConnectionRefusedError();
    case 6:
      throw EIdSocksServerTTLExpiredError();
    case 7:
      throw EIdSocksServerCommandError();
    case 8:
      throw EIdSocksServerAddressError();
    default:
      throw EIdSocksUnknownError();
  }
}

}  // namespace

TIdSocksInfo::TIdSocksInfo(TComponent* AOwner) : TIdComponent(AOwner) {}

void TIdSocksInfo::Assign(const TPersistent* ASource) {
  auto source = dynamic_cast<const TIdSocksInfo*>(ASource);
  if (source == nullptr) {
    TIdComponent::Assign(ASource);
    return;
  }
  Authentication = source->Authentication;
  Host = source->Host;
  Password = source->Password;
  Port = source->Port;
  Username = source->Username;
  Version = source->Version;
}

void TIdSocksInfo::NegotiateSocks(const std::string& AHost, int APort, int AReplyTimeout) {
  switch (Version) {
    case svSocks4:
    case svSocks4A:
      NegotiateSocks4(AHost, APort, AReplyTimeout);
      break;
    case svSocks5:
      NegotiateSocks5(AHost, APort, AReplyTimeout);
      break;
    case svNoSocks:
      break;
  }
}

// Sends and receives go straight to the handler: nothing of the target's
// stream may be buffered before the negotiation ends. A send may take
// several calls, so each message is sent whole.
void TIdSocksInfo::SendAll(const std::string& ABytes) {
  CheckAssert(OwnerHandler != nullptr, "SOCKS negotiation without an I/O handler", "IdSocks",
              __LINE__);
  for (size_t done = 0; done < ABytes.size();) {
    int sent = OwnerHandler->SendBytes(ABytes.data() + done, int(ABytes.size() - done));
    GlobalStack->CheckSocketResult(sent);
    if (sent <= 0) throw EIdSocksServerRespondError();
    done += size_t(sent);
  }
}

// A reply may arrive in pieces: reading it in one call could leave part of
// it for the protocol that follows, or take a closed connection for an
// answer.
bool TIdSocksInfo::ReceiveExact(void* ABuffer, int ACount, int ATimeout) {
  char* into = static_cast<char*>(ABuffer);
  for (int done = 0; done < ACount;) {
    if (ATimeout != WaitForever && !OwnerHandler->WaitReadable(ATimeout)) return false;
    int n = OwnerHandler->ReceiveBytes(into + done, ACount - done);
    GlobalStack->CheckSocketResult(n);
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

void TIdSocksInfo::ReceiveReply(void* ABuffer, int ACount, int ATimeout) {
  bool complete = false;
  try {
    complete = ReceiveExact(ABuffer, ACount, ATimeout);
  } catch (const std::exception&) {
    complete = false;
  }
  if (!complete) throw EIdSocksServerRespondError();
}

void TIdSocksInfo::NegotiateSocks4(const std::string& AHost, int APort, int AReplyTimeout) {
  const bool is4A = Version == svSocks4A;
  // The user id has no length field; a longer one is cut to 255 bytes.
  std::string userId = Username.substr(0, kMaxNameLength);
  if (is4A) CheckNameLength(AHost, "SOCKS host name is longer than 255 bytes.");

  if (TIdStack::IsIPv6Address(WithoutBrackets(AHost))) throw EIdSocksIPv6Target();
  // SOCKS 4 resolves the name here; SOCKS 4A sends 0.0.0.1 and the name.
  const std::string address = is4A ? std::string("0.0.0.1") : GlobalStack->ResolveHostName(AHost);
  if (TIdStack::IsIPv6Address(address)) throw EIdSocksIPv6Target();

  std::string request{char(4), char(1)};
  AppendPort(request, APort);
  AppendAddress(request, GlobalStack->TextToInAddr(address));
  request.append(userId).push_back('\0');
  if (is4A) request.append(AHost).push_back('\0');
  SendAll(request);

  uint8_t reply[8] = {};
  if (!ReceiveExact(reply, sizeof reply, AReplyTimeout)) {
    throw EIdSocksServerRespondError();
  }
  if (reply[1] != 90) RaiseSocks4Reply(reply[1]);
}

void TIdSocksInfo::NegotiateSocks5(const std::string& AHost, int APort, int AReplyTimeout) {
  const bool withPassword = Authentication == saUsernamePassword;
  // Refused before anything is sent: a length byte cannot hold more.
  if (withPassword) {
    CheckNameLength(Username, "SOCKS user name is longer than 255 bytes.");
    CheckNameLength(Password, "SOCKS password is longer than 255 bytes.");
  }
  CheckNameLength(AHost, "SOCKS host name is longer than 255 bytes.");

  const char method = withPassword ? 2 : 0;
  SendAll(std::string{char(5), char(1), method});
  uint8_t reply[17] = {};
  ReceiveReply(reply, 2, AReplyTimeout);
  if (reply[1] != uint8_t(method)) {
    throw EIdSocksAuthMethodError();
  }

  if (withPassword) {
    std::string auth{char(1), char(Username.size())};
    auth.append(Username).push_back(char(Password.size()));
    auth.append(Password);
    SendAll(auth);
    ReceiveReply(reply, 2, AReplyTimeout);
    if (reply[1] != 0) throw EIdSocksAuthError();
  }

  // The target goes as a name, which the proxy resolves (an IPv4 text too);
  // only an IPv6 address goes as one (type 4), since a proxy cannot be
  // expected to read it as a name.
  std::string request{char(5), char(1), char(0)};
  const std::string literal(WithoutBrackets(AHost));
  if (TIdStack::IsIPv6Address(literal)) {
    request.push_back(char(4));
    const TIdIn6Addr address = TIdStack::TextToIn6Addr(literal);
    request.append(reinterpret_cast<const char*>(address.data()), address.size());
  } else {
    request.push_back(char(3));
    request.push_back(char(AHost.size()));
    request.append(AHost);
  }
  AppendPort(request, APort);
  SendAll(request);

  // Version, code, reserved, address type and the first byte of the bound
  // address; the rest of the address and the port follow by type.
  ReceiveReply(reply, 5, AReplyTimeout);
  if (reply[1] != 0) RaiseSocks5Reply(reply[1]);
  int rest = 0;
  switch (reply[3]) {
    case 1:
      rest = 5;
      break;
    case 3:
      rest = reply[4] + 2;
      break;
    case 4:
      rest = 17;
      break;
    default:
      // Without a known address type the reply's length is unknown, and so
      // is where the target's stream begins.
      throw EIdSocksUnknownError();
  }
  uint8_t bound[257];
  ReceiveReply(bound, rest, AReplyTimeout);
}
