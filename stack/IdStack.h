// TIdStack: the one door to the operating system's sockets.
//
// Every socket call of the network layers goes through the process-wide
// instance GlobalStack. Addresses are IPv4 texts in dotted form or IPv6
// texts (IdIPv6Text.h); "result"
// is the sockets interface's return value, -1 (Id_SOCKET_ERROR) on failure,
// with the Winsock-style number of the failure in LastSocketError.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include <vector>
#include "base/Locks.h"
#include "base/Persistent.h"
#include "base/Strings.h"

#include "stack/IdIPv6Text.h"
#include "stack/IdSocketErrors.h"
#include "stack/IdStackExceptions.h"

// An operating-system socket (a file descriptor here).
using TIdStackSocketHandle = int;
constexpr TIdStackSocketHandle Id_INVALID_SOCKET = -1;
constexpr int Id_SOCKET_ERROR = -1;

// Values of the sockets interface that callers pass through unchanged.
// They equal the platform's own constants (checked in IdStackPosix.cpp).
constexpr int Id_PF_INET = 2;       // AF_INET
constexpr int Id_PF_INET6 = 10;     // AF_INET6
constexpr int Id_SOCK_STREAM = 1;   // SOCK_STREAM
constexpr int Id_SOCK_DGRAM = 2;    // SOCK_DGRAM
constexpr int Id_IPPROTO_IP = 0;    // IPPROTO_IP
constexpr int Id_IPPROTO_TCP = 6;   // IPPROTO_TCP
constexpr int Id_TCP_NODELAY = 1;   // TCP_NODELAY
constexpr int Id_SOL_SOCKET = 1;    // SOL_SOCKET
constexpr int Id_SO_REUSEADDR = 2;  // SO_REUSEADDR
constexpr int Id_SO_ERROR = 4;      // SO_ERROR
constexpr int Id_SO_KEEPALIVE = 9;  // SO_KEEPALIVE
constexpr int Id_SO_RCVBUF = 8;     // SO_RCVBUF
constexpr int Id_SO_SNDBUF = 7;     // SO_SNDBUF
constexpr int Id_SO_SNDTIMEO = 21;  // SO_SNDTIMEO (a struct timeval)
constexpr int Id_SD_Recv = 0;       // SHUT_RD
constexpr int Id_SD_Send = 1;       // SHUT_WR
constexpr int Id_SD_Both = 2;       // SHUT_RDWR

// Timeouts in milliseconds. WaitDefault stands for a connection's
// ReadTimeout; WaitForever means no limit.
constexpr int WaitDefault = -1;
constexpr int WaitForever = -2;

// The four bytes of an IPv4 address, most significant (network order) first.
using TIdInAddr = std::array<uint8_t, 4>;

// What an IPv4 text looks like: "1.2.3.4" and its short forms "1.2", "1.2.3"
// are dotted; a lone number up to 4294967295 is numeric.
enum TIdIPKind { ipInvalid = 0, ipDotted = 1, ipNumeric = 2 };

// The family of an address, a socket or a handle.
enum TIdIPVersion { Id_IPv4 = 0, Id_IPv6 = 1 };

// The address family (Id_PF_INET, Id_PF_INET6) of a version.
constexpr int FamilyOf(TIdIPVersion AVersion) {
  return AVersion == Id_IPv6 ? Id_PF_INET6 : Id_PF_INET;
}

// Which families a name lookup or a connect may use (curl's -4 and -6).
enum TIdIPResolve { irAny = 0, irIPv4 = 1, irIPv6 = 2 };

// One address of a host: its family and its text.
struct TIdAddress {
  TIdIPVersion IPVersion = Id_IPv4;
  std::string IP;
  bool operator==(const TIdAddress&) const = default;
};

class TIdSocketList;

class TIdStack : public TObject {
 public:
  TIdStack();
  ~TIdStack() override;
  TIdStack(const TIdStack&) = delete;
  TIdStack& operator=(const TIdStack&) = delete;

  // Local addresses: the addresses of this host's name.
  virtual void FillLocalAddresses() = 0;
  virtual std::string FirstLocalAddress() = 0;
  // Fills and returns LocalAddresses (owned by the stack).
  virtual TStringList& LocalAddressList() = 0;

  // Returns the new socket (or Id_INVALID_SOCKET) and the peer's address.
  virtual TIdStackSocketHandle AcceptSocket(TIdStackSocketHandle ASocket, std::string& VIP,
                                            int& VPort) = 0;
  // An empty AIP binds to the any-address. AFamily Id_PF_INET6 takes an IPv6
  // text; any other family an IPv4 text (as ConnectSocket).
  virtual int BindSocket(TIdStackSocketHandle ASocket, int AFamily, const std::string& AIP,
                         int APort) = 0;
  virtual int CloseSocketHandle(TIdStackSocketHandle ASocket) = 0;
  virtual int ConnectSocket(TIdStackSocketHandle ASocket, int AFamily, const std::string& AIP,
                            int APort) = 0;
  // The first IPv4 address of a host, or its first IPv6 address when it has
  // none; a failed lookup raises EIdSocketError (11001 "Host not found."
  // for an unknown name).
  virtual std::string HostToAddress(const std::string& AHost) = 0;
  // Every address of a host of the families AResolve allows, in the
  // resolver's order, each once; never empty: a failed lookup, or one that
  // finds no address of those families, raises EIdSocketError as above.
  virtual std::vector<TIdAddress> HostToAddresses(const std::string& AHost,
                                                  TIdIPResolve AResolve) = 0;
  virtual std::string LocalHostName() = 0;
  // The official name of an address; a failed lookup raises EIdSocketError.
  virtual std::string AddressToHost(const std::string& AAddress) = 0;
  // A service name ("http") or a port number text; otherwise raises
  // EIdInvalidServiceName.
  virtual int ServiceToPort(const std::string& AService) = 0;
  // The names of a port's service: the name, then its aliases.
  virtual std::unique_ptr<TStringList> PortToServices(int APort) = 0;
  virtual uint16_t HostToNet16(uint16_t AValue) = 0;
  virtual int ListenSocket(TIdStackSocketHandle ASocket, int ABacklog) = 0;
  virtual uint16_t NetToHost16(uint16_t AValue) = 0;
  virtual uint32_t HostToNet32(uint32_t AValue) = 0;
  virtual uint32_t NetToHost32(uint32_t AValue) = 0;
  // Count, 0 when the peer closed, -1 on failure.
  virtual int ReceiveSocket(TIdStackSocketHandle ASocket, void* ABuffer, int ALength,
                            int AFlags) = 0;
  virtual int ReceiveFromSocket(TIdStackSocketHandle ASocket, void* ABuffer, int ALength,
                                int AFlags, std::string& VIP, int& VPort) = 0;
  // Waits until a socket of a list is ready (each list may be null) or the
  // timeout passes (ms; WaitForever: no limit). Every given list is left
  // holding only its ready sockets. Returns the number of ready entries, 0
  // on timeout, -1 on failure. A list of more than 64 sockets raises
  // EIdStackSetSizeExceeded.
  virtual int SelectSockets(TIdSocketList* ARead, TIdSocketList* AWrite, TIdSocketList* AError,
                            int ATimeout) = 0;
  // Count or -1. Never raises SIGPIPE: a send to a peer that has gone fails
  // with an error number instead.
  virtual int SendSocket(TIdStackSocketHandle ASocket, const void* ABuffer, int ALength,
                         int AFlags) = 0;
  virtual int SendToSocket(TIdStackSocketHandle ASocket, const void* ABuffer, int ALength,
                           int AFlags, const std::string& AIP, int APort) = 0;
  virtual int WriteSocketOption(TIdStackSocketHandle ASocket, int ALevel, int AOption,
                                const void* AValue, int ALength) = 0;
  virtual TIdStackSocketHandle CreateSocket(int AFamily, int AType, int AProtocol) = 0;
  virtual int ShutdownSocket(TIdStackSocketHandle ASocket, int AHow) = 0;
  // "Socket Error # %d\r\n%s" with the number and its text (empty for a
  // number without one).
  virtual std::string DescribeSocketError(int AErrorCode);
  // The number of the calling thread's last failed socket call.
  virtual int LastSocketError() = 0;
  // Address queries; a failure raises EIdSocketError.
  virtual void PeerAddressOf(TIdStackSocketHandle ASocket, int& VFamily, std::string& VIP,
                             int& VPort) = 0;
  virtual void LocalAddressOf(TIdStackSocketHandle ASocket, int& VFamily, std::string& VIP,
                              int& VPort) = 0;
  // VLength: the buffer's size in, the value's size out.
  virtual int ReadSocketOption(TIdStackSocketHandle ASocket, int ALevel, int AOption, void* AValue,
                               int& VLength) = 0;
  virtual std::string AddressToText(const TIdInAddr& AAddress) = 0;
  // Raises EIdInvalidIPAddress for a text that is not an IPv4 text.
  virtual TIdInAddr TextToAddress(const std::string& AText) = 0;

  // Connect with a time limit, in slices the caller controls (a blocking
  // connect cannot be cut short from another thread on this platform):
  // SetSocketBlocking(False), ConnectSocket (-1 with WSAEINPROGRESS while it
  // proceeds), then AwaitConnect until it reports the end.
  virtual int SetSocketBlocking(TIdStackSocketHandle ASocket, bool ABlocking) = 0;
  // Waits up to ATimeout ms (WaitForever: no limit) for a pending connect.
  // Returns 0 while it is still pending; 1 when it has ended, with
  // VErrorCode 0 for success or the number of the failure (10061, ...),
  // which also becomes RecordedError;
  // -1 when the wait itself failed (LastSocketError).
  virtual int AwaitConnect(TIdStackSocketHandle ASocket, int ATimeout, int& VErrorCode) = 0;

  // When AResult is -1: RecordedError becomes LastSocketError; returns True
  // when that number is one of AIgnore, else raises EIdSocketError. Any
  // other result returns False.
  bool CheckSocketResult(int AResult);
  bool CheckSocketResult(int AResult, std::initializer_list<int> AIgnore);
  [[noreturn]] void RaiseSocketFailure(int AErrorCode);
  // A socket of the version's family; raises EIdInvalidSocket "Cannot
  // allocate socket.".
  TIdStackSocketHandle NewSocketHandle(int AType, int AProtocol, TIdIPVersion AVersion = Id_IPv4);
  // "127.0.0.1" for localhost (any case) without a lookup; an IPv4 or IPv6
  // text as it is; otherwise HostToAddress.
  std::string ResolveHostName(const std::string& AHost);
  // True for an IPv6 text ("::1"), without brackets.
  static bool IsIPv6Address(std::string_view AText);
  // The sixteen bytes of an IPv6 text; raises EIdInvalidIPAddress "%s is not
  // a valid IP address." for any other text.
  static TIdIn6Addr TextToIn6Addr(const std::string& AText);
  // Success, the address bytes (written only on success) and the kind; each
  // output may be null.
  static bool ParseIPText(std::string_view AText, TIdInAddr* VAddress = nullptr,
                          TIdIPKind* VKind = nullptr);
  static TIdIPKind IPKindOf(std::string_view AText);
  static bool IPKindIs(std::string_view AText, TIdIPKind AKind);
  static bool IsIPAddress(std::string_view AText);
  TIdInAddr TextToInAddr(const std::string& AText) { return TextToAddress(AText); }
  // A new stack of StackClass.
  static std::unique_ptr<TIdStack> MakeStack();

  // The number the calling thread's most recent CheckSocketResult (or
  // failed lookup or pending connect) recorded. Kept per thread, like the
  // last error of the socket calls themselves: a connection reads it back
  // right after its own call, and a failure on another thread in between
  // must not take its place.
  int RecordedError() const;

 protected:
  void SetRecordedError(int AErrorCode);
  // "Socket Error # %d\r\n%s" with the number and its text.
  static std::string SocketErrorMessage(int AErrorCode, const std::string& AText);
  std::unique_ptr<TStringList> FLocalAddresses;
};

// The one stack of the process; it exists while a TIdComponent exists (see
// tcp/IdComponent.h), which creates and frees it under StackLock.
extern std::unique_ptr<TIdStack> GlobalStack;
// Guards LiveComponentCount and the creation and freeing of GlobalStack.
TCriticalSection& StackLock();
// The number of live TIdComponent objects (under StackLock).
extern int LiveComponentCount;

// Makes the stack that MakeStack returns (the POSIX back end by default).
using TIdStackClass = std::unique_ptr<TIdStack> (*)();
extern TIdStackClass StackClass;

// Sends a whole file over a socket; returns the bytes sent, 0 on failure.
using TIdServeFileProc = uint64_t (*)(TIdStackSocketHandle ASocket, const std::string& AFileName);
// Unset on this platform: a connection then sends files through its own
// writes, which keeps intercepts and TLS in the path.
extern TIdServeFileProc ServeFileHook;
