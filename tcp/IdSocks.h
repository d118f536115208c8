// TIdSocksInfo: the settings of a SOCKS proxy and the SOCKS 4, 4A and 5
// negotiation that runs over a freshly connected I/O handler.
#pragma once

#include <string>
#include <utility>

#include "stack/IdStack.h"
#include "tcp/IdComponent.h"
#include "tcp/IdIOHandler.h"
#include "util/IdException.h"

enum TSocksVersion { svNoSocks = 0, svSocks4 = 1, svSocks4A = 2, svSocks5 = 3 };
enum TSocksAuthentication { saNoAuthentication = 0, saUsernamePassword = 1 };

class EIdSocksError : public EIdException {
 public:
  using EIdException::EIdException;
};

// Each leaf has one fixed message, given as its default so that every raise
// site agrees.
#define ID_SOCKS_ERROR(Name, Text)                                              \
  class Name : public EIdSocksError {                                           \
   public:                                                                      \
    Name() : EIdSocksError(Text) {}                                             \
    explicit Name(std::string AMessage) : EIdSocksError(std::move(AMessage)) {} \
  };

// SOCKS 4 replies.
ID_SOCKS_ERROR(EIdSocksRequestFailed, "Request rejected or failed.")
ID_SOCKS_ERROR(EIdSocksRequestServerFailed, "Request rejected because SOCKS server cannot connect.")
ID_SOCKS_ERROR(EIdSocksRequestIdentFailed,
               "Request rejected because the client program and identd report different user-ids.")
ID_SOCKS_ERROR(EIdSocksUnknownError, "Unknown socks error.")
// SOCKS 5 method and authentication.
ID_SOCKS_ERROR(EIdSocksServerRespondError, "Socks server did not respond.")
ID_SOCKS_ERROR(EIdSocksAuthMethodError, "Invalid socks authentication method.")
ID_SOCKS_ERROR(EIdSocksAuthError, "Authentication error to socks server.")
// SOCKS 5 reply codes 1 to 8.
ID_SOCKS_ERROR(EIdSocksServerGeneralError, "General SOCKS server failure.")
ID_SOCKS_ERROR(EIdSocksServerPermissionError, "Connection not allowed by ruleset.")
ID_SOCKS_ERROR(EIdSocksServerNetUnreachableError, "Network unreachable.")
ID_SOCKS_ERROR(EIdSocksServerHostUnreachableError, "Host unreachable.")
ID_SOCKS_ERROR(EIdSocksServerConnectionRefusedError, "Connection refused.")
ID_SOCKS_ERROR(EIdSocksServerTTLExpiredError, "TTL expired.")
ID_SOCKS_ERROR(EIdSocksServerCommandError, "Command not supported.")
ID_SOCKS_ERROR(EIdSocksServerAddressError, "Address type not supported.")
// SOCKS 4 and 4A carry IPv4 addresses only: an IPv6 target is refused
// before anything is sent.
ID_SOCKS_ERROR(EIdSocksIPv6Target, "SOCKS 4 cannot connect to an IPv6 address.")

// A user name, password or host name that does not fit the one-byte length
// of its field (over 255 bytes); nothing is sent. The message names the
// field.
class EIdSocksNameTooLong : public EIdSocksError {
 public:
  using EIdSocksError::EIdSocksError;
};

#undef ID_SOCKS_ERROR

class TIdSocksInfo : public TIdComponent {
 public:
  explicit TIdSocksInfo(TComponent* AOwner = nullptr);

  TSocksVersion Version = svNoSocks;
  std::string Host;
  int Port = 1080;
  TSocksAuthentication Authentication = saNoAuthentication;
  std::string Username;
  std::string Password;

  // The handler through which the negotiation talks; set by the handler
  // that uses this object.
  TIdIOHandler* OwnerHandler = nullptr;

  // Copies the settings from another TIdSocksInfo.
  void Assign(const TPersistent* ASource) override;

  // Asks the proxy to connect to AHost:APort; does nothing for svNoSocks.
  // AReplyTimeout bounds each wait for a piece of a reply (ms; WaitForever:
  // no limit): a proxy that stays silent longer "did not respond".
  void NegotiateSocks(const std::string& AHost, int APort, int AReplyTimeout = WaitForever);
  void NegotiateSocks4(const std::string& AHost, int APort, int AReplyTimeout = WaitForever);
  void NegotiateSocks5(const std::string& AHost, int APort, int AReplyTimeout = WaitForever);

 private:
  void SendAll(const std::string& ABytes);
  // Exactly ACount bytes; False when the proxy closed first or stayed
  // silent for longer than ATimeout.
  bool ReceiveExact(void* ABuffer, int ACount, int ATimeout);
  // ReceiveExact where every failure means the proxy did not answer.
  void ReceiveReply(void* ABuffer, int ACount, int ATimeout);
};
