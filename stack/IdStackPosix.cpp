// The stack over the POSIX sockets API.
//
// Addresses of both families pass through one record type
// (sockaddr_storage); a socket's family decides which record it is given.
// Failures leave errno set, and LastSocketError translates it to its
// Winsock number, like the last-error value of a Winsock call. Name lookups
// report their own numbers directly (11001 for an unknown host).

#include "stack/IdStackPosix.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "base/Convert.h"
#include "base/Format.h"
#include "stack/IdSocketList.h"

// The build stops here if any of the fixed Id_ values in the header differ from this platform's
// constants, so callers can hand those values straight to socket, setsockopt, getsockopt and
// shutdown.
static_assert(Id_PF_INET == AF_INET && Id_PF_INET6 == AF_INET6 && Id_SOCK_STREAM == SOCK_STREAM &&
              Id_SOCK_DGRAM == SOCK_DGRAM);
static_assert(Id_IPPROTO_IP == IPPROTO_IP && Id_IPPROTO_TCP == IPPROTO_TCP &&
              Id_TCP_NODELAY == TCP_NODELAY);
static_assert(Id_SOL_SOCKET == SOL_SOCKET && Id_SO_REUSEADDR == SO_REUSEADDR &&
              Id_SO_ERROR == SO_ERROR && Id_SO_KEEPALIVE == SO_KEEPALIVE &&
              Id_SO_RCVBUF == SO_RCVBUF && Id_SO_SNDBUF == SO_SNDBUF &&
              Id_SO_SNDTIMEO == SO_SNDTIMEO);
static_assert(Id_SD_Recv == SHUT_RD && Id_SD_Send == SHUT_WR && Id_SD_Both == SHUT_RDWR);

namespace {

using Clock = std::chrono::steady_clock;

// Runs a socket call again when a signal interrupted it: a Winsock call is
// never cut short that way.
template <class F>
auto RetryOnInterrupt(F ACall) {
  // The loop repeats only on -1 with errno EINTR. Any other result, including a different failure,
  // returns at once with errno untouched, so LastSocketError still reads the real cause.
  for (;;) {
    auto result = ACall();
    if (!(result == -1 && errno == EINTR)) {
      return result;
    }
  }
}

// poll with a timeout in ms (negative: no limit) that survives signals by
// waiting again for the time left.
int PollFor(pollfd* AFds, size_t ACount, int ATimeout) {
  // With a negative timeout the deadline is computed but never read, because the recalculation
  // below runs only when ATimeout >= 0.
  const auto deadline = Clock::now() + std::chrono::milliseconds(ATimeout < 0 ? 0 : ATimeout);
  int wait = ATimeout < 0 ? -1 : ATimeout;
  for (;;) {
    const int rc = poll(AFds, ACount, wait);
    if (!(rc == -1 && errno == EINTR)) {
      return rc;
    }
    if (ATimeout >= 0) {
      // After a signal, the time left is rounded up to whole milliseconds. For example, a 1000 ms
      // wait interrupted after 400.2 ms waits ceil(599.8) = 600 ms more. Once the deadline has
      // passed, poll gets 0 and returns at once.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      wait = left.count() > 0 ? int(left.count()) : 0;
    }
  }
}

// An address record of either family, with its length.
struct TSocketAddress {
  // sockaddr_storage can hold either sockaddr_in or sockaddr_in6. Value-initialising it leaves
  // every field the code does not set at zero. Length tells the platform call how much of the
  // record counts.
  sockaddr_storage Storage{};
  socklen_t Length = 0;
  const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&Storage); }
};

// The record for AIP:APort: an IPv6 text with AFamily AF_INET6, else an
// IPv4 text; an empty AIP is the family's any-address.
TSocketAddress MakeAddress(TIdStack& AStack, int AFamily, const std::string& AIP, int APort) {
  TSocketAddress result;
  // Only AF_INET6 selects the IPv6 record. Any other family value, AF_UNSPEC included, builds an
  // IPv4 record.
  if (AFamily == AF_INET6) {
    auto* addr = reinterpret_cast<sockaddr_in6*>(&result.Storage);
    addr->sin6_family = AF_INET6;
    addr->sin6_port = htons(uint16_t(APort));
    if (AIP.empty()) {
      addr->sin6_addr = in6addr_any;
    } else {
      // Text that is not IPv6 makes TextToIn6Addr raise EIdInvalidIPAddress, so BindSocket and
      // ConnectSocket throw instead of returning -1.
      const TIdIn6Addr bytes = TIdStack::TextToIn6Addr(AIP);
      std::memcpy(&addr->sin6_addr, bytes.data(), bytes.size());
    }
    result.Length = sizeof(sockaddr_in6);
    return result;
  }
  auto* addr = reinterpret_cast<sockaddr_in*>(&result.Storage);
  addr->sin_family = AF_INET;
  addr->sin_port = htons(uint16_t(APort));
  if (AIP.empty()) {
    addr->sin_addr.s_addr = htonl(INADDR_ANY);
  } else {
    // TextToAddress raises EIdInvalidIPAddress for anything but an IPv4 text, which includes an
    // IPv6 text given with an IPv4 family.
    const TIdInAddr bytes = AStack.TextToAddress(AIP);
    std::memcpy(&addr->sin_addr.s_addr, bytes.data(), 4);
  }
  result.Length = sizeof(sockaddr_in);
  return result;
}

// For the calls without a family: an IPv6 text makes an IPv6 record.
TSocketAddress MakeAddressOf(TIdStack& AStack, const std::string& AIP, int APort) {
  // The family is chosen from the text alone, so SendToSocket and AddressToHost need no family
  // argument.
  return MakeAddress(AStack, TIdStack::IsIPv6Address(AIP) ? AF_INET6 : AF_INET, AIP, APort);
}

// A negative length would reach the platform as a huge unsigned one, and a
// receive would then write past the end of the buffer: refuse it.
bool LengthIsValid(int ALength) {
  if (ALength >= 0) {
    return true;
  }
  // Setting errno lets LastSocketError report an invalid argument, just as it would after a failed
  // platform call.
  errno = EINVAL;
  return false;
}

// s_addr is already in network order, so copying it unchanged puts the first dotted part in
// bytes[0].
TIdInAddr BytesOf(const in_addr& AAddress) {
  TIdInAddr bytes{};
  std::memcpy(bytes.data(), &AAddress.s_addr, 4);
  return bytes;
}

// The sixteen bytes of in6_addr are copied as they are, in network order.
TIdIn6Addr BytesOf(const in6_addr& AAddress) {
  TIdIn6Addr bytes{};
  std::memcpy(bytes.data(), &AAddress, bytes.size());
  return bytes;
}

// The family, address text and port of a record that a call filled in.
void ReadAddress(TIdStack& AStack, const sockaddr_storage& AStorage, int& VFamily, std::string& VIP,
                 int& VPort) {
  // The raw platform family is stored, which the static_asserts above make equal to Id_PF_INET or
  // Id_PF_INET6. Any family other than AF_INET6 is read as an IPv4 record.
  VFamily = AStorage.ss_family;
  if (AStorage.ss_family == AF_INET6) {
    const auto* addr = reinterpret_cast<const sockaddr_in6*>(&AStorage);
    VIP = IPv6ToText(BytesOf(addr->sin6_addr));
    VPort = ntohs(addr->sin6_port);
    return;
  }
  const auto* addr = reinterpret_cast<const sockaddr_in*>(&AStorage);
  VIP = AStack.AddressToText(BytesOf(addr->sin_addr));
  VPort = ntohs(addr->sin_port);
}

// A blocking connect that a signal interrupted goes on in the background;
// wait for its end as Winsock would have.
int FinishInterruptedConnect(int ASocket) {
  // Writability marks the end of the connect, with no time limit. SO_ERROR then tells whether it
  // succeeded.
  pollfd fd{ASocket, POLLOUT, 0};
  if (PollFor(&fd, 1, -1) == -1) {
    return -1;
  }
  int error = 0;
  socklen_t length = sizeof(error);
  if (getsockopt(ASocket, SOL_SOCKET, SO_ERROR, &error, &length) == -1) {
    return -1;
  }
  if (error != 0) {
    // Putting the connect's own error into errno lets the caller's LastSocketError report it, as
    // if the blocking connect had failed directly.
    errno = error;
    return -1;
  }
  return 0;
}

}  // namespace

TIdStackPosix::TIdStackPosix() = default;

std::unique_ptr<TIdStack> TIdStackPosix::Make() {
  return std::make_unique<TIdStackPosix>();
}

// The list is rebuilt on every call and holds only the IPv4 addresses of the host name, each once.
// Clear runs before the lookup, so a failed lookup raises and leaves the list empty.
void TIdStackPosix::FillLocalAddresses() {
  if (!FLocalAddresses) {
    FLocalAddresses = std::make_unique<TStringList>();
  }
  FLocalAddresses->Clear();
  const TAddressList list = Resolve(LocalHostName(), AF_INET);
  for (const addrinfo* ai = list.get(); ai != nullptr; ai = ai->ai_next) {
    const auto* addr = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
    const std::string text = AddressToText(BytesOf(addr->sin_addr));
    if (FLocalAddresses->IndexOf(text) < 0) {
      FLocalAddresses->Add(text);
    }
  }
}

// The deleter lets TAddressList free the getaddrinfo result on every exit, including an exception
// thrown while the entries are read.
void TIdStackPosix::TAddressListFree::operator()(addrinfo* AList) const {
  freeaddrinfo(AList);
}

// The SOCK_STREAM hint makes getaddrinfo return one entry per address instead of one per socket
// type. On failure the number is recorded before it is raised, so RecordedError holds it even when
// the caller catches the exception.
TIdStackPosix::TAddressList TIdStackPosix::Resolve(const std::string& AHost, int AFamily) {
  addrinfo hints{};
  hints.ai_family = AFamily;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const int rc = getaddrinfo(AHost.c_str(), nullptr, &hints, &list);
  if (rc != 0) {
    const int code = WinsockErrorFromResolver(rc, errno);
    SetRecordedError(code);
    RaiseSocketFailure(code);
  }
  return TAddressList(list);
}

// This returns an empty string when the list has no entry.
std::string TIdStackPosix::FirstLocalAddress() {
  TStringList& list = LocalAddressList();
  return list.Count() > 0 ? list[0] : std::string();
}

TStringList& TIdStackPosix::LocalAddressList() {
  FillLocalAddresses();
  return *FLocalAddresses;
}

TIdStackSocketHandle TIdStackPosix::AcceptSocket(TIdStackSocketHandle ASocket, std::string& VIP,
                                                 int& VPort) {
  // accept4 with SOCK_CLOEXEC keeps the new descriptor from passing to programs started with exec.
  // VIP and VPort are written only when the accept succeeds.
  sockaddr_storage addr{};
  socklen_t length = sizeof(addr);
  const int result = RetryOnInterrupt(
      [&] { return accept4(ASocket, reinterpret_cast<sockaddr*>(&addr), &length, SOCK_CLOEXEC); });
  if (result != -1) {
    int family = 0;
    ReadAddress(*this, addr, family, VIP, VPort);
  }
  return result;
}

int TIdStackPosix::BindSocket(TIdStackSocketHandle ASocket, int AFamily, const std::string& AIP,
                              int APort) {
  const TSocketAddress addr = MakeAddress(*this, AFamily, AIP, APort);
  return bind(ASocket, addr.Get(), addr.Length);
}

int TIdStackPosix::CloseSocketHandle(TIdStackSocketHandle ASocket) {
  return close(ASocket);
}

int TIdStackPosix::ConnectSocket(TIdStackSocketHandle ASocket, int AFamily, const std::string& AIP,
                                 int APort) {
  const TSocketAddress addr = MakeAddress(*this, AFamily, AIP, APort);
  // connect is not simply retried. After EINTR the attempt goes on in the background, so the code
  // waits for its outcome instead.
  const int result = connect(ASocket, addr.Get(), addr.Length);
  if (result == -1 && errno == EINTR) {
    return FinishInterruptedConnect(ASocket);
  }
  return result;
}

std::string TIdStackPosix::HostToAddress(const std::string& AHost) {
  // HostToAddresses raises rather than returning an empty list, so front() always has an element
  // here.
  const std::vector<TIdAddress> addresses = HostToAddresses(AHost, irAny);
  for (const TIdAddress& address : addresses) {
    if (address.IPVersion == Id_IPv4) return address.IP;
  }
  return addresses.front().IP;
}

std::vector<TIdAddress> TIdStackPosix::HostToAddresses(const std::string& AHost,
                                                       TIdIPResolve AResolve) {
  // irAny maps to AF_UNSPEC, which lets the resolver return addresses of both families.
  const int family = AResolve == irIPv4 ? AF_INET : AResolve == irIPv6 ? AF_INET6 : AF_UNSPEC;
  const TAddressList list = Resolve(AHost, family);
  std::vector<TIdAddress> addresses;
  for (const addrinfo* ai = list.get(); ai != nullptr; ai = ai->ai_next) {
    // Entries of any other family are skipped. When every entry is skipped, the empty-list case
    // below applies.
    if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6) continue;
    sockaddr_storage storage{};
    // The copy is capped at the record's size, so an ai_addrlen larger than sockaddr_storage
    // cannot write past it.
    std::memcpy(&storage, ai->ai_addr, std::min<size_t>(ai->ai_addrlen, sizeof(storage)));
    TIdAddress address;
    int port = 0;
    int addressFamily = 0;
    ReadAddress(*this, storage, addressFamily, address.IP, port);
    address.IPVersion = addressFamily == AF_INET6 ? Id_IPv6 : Id_IPv4;
    if (std::find(addresses.begin(), addresses.end(), address) == addresses.end()) {
      addresses.push_back(address);
    }
  }
  if (addresses.empty()) {
    // A lookup that succeeded but found no address of the allowed families is reported as an
    // unknown host, 11001.
    SetRecordedError(WSAHOST_NOT_FOUND);
    RaiseSocketFailure(WSAHOST_NOT_FOUND);
  }
  return addresses;
}

std::string TIdStackPosix::LocalHostName() {
  // gethostname gets one byte less than the buffer holds, so the zeroed last byte still ends the
  // string if the name is cut short.
  char buffer[251] = {};
  gethostname(buffer, 250);
  return std::string(buffer);
}

std::string TIdStackPosix::AddressToHost(const std::string& AAddress) {
  // Port 0 is used because only the address is looked up. NI_NAMEREQD makes getnameinfo fail
  // rather than return the numeric text, so an address without a name raises.
  const TSocketAddress addr = MakeAddressOf(*this, AAddress, 0);
  char host[NI_MAXHOST] = {};
  const int rc = getnameinfo(addr.Get(), addr.Length, host, sizeof(host), nullptr, 0, NI_NAMEREQD);
  if (rc != 0) {
    const int code = WinsockErrorFromResolver(rc, errno);
    SetRecordedError(code);
    RaiseSocketFailure(code);
  }
  return host;
}

int TIdStackPosix::ServiceToPort(const std::string& AService) {
  servent entry{};
  servent* found = nullptr;
  char buffer[1024];
  // The reentrant call fills a local buffer. A null protocol matches the service under any
  // protocol, and s_port arrives in network order.
  if (getservbyname_r(AService.c_str(), nullptr, &entry, buffer, sizeof(buffer), &found) == 0 &&
      found != nullptr) {
    return ntohs(uint16_t(found->s_port));
  }
  int32_t port = 0;
  // The number is tried only after the name lookup fails, so "8080" gives 8080.
  if (TryStrToInt(AService, port)) {
    return port;
  }
  throw EIdInvalidServiceName(Format("%s is not a valid service.", AService));
}

std::unique_ptr<TStringList> TIdStackPosix::PortToServices(int APort) {
  auto names = std::make_unique<TStringList>();
  servent entry{};
  servent* found = nullptr;
  char buffer[1024];
  // The port goes to the lookup in network order. An unknown port gives an empty list, not an
  // exception.
  if (getservbyport_r(htons(uint16_t(APort)), nullptr, &entry, buffer, sizeof(buffer), &found) ==
          0 &&
      found != nullptr) {
    names->Add(found->s_name);
    // Aliases follow the name in the order the services database lists them.
    for (char** alias = found->s_aliases; alias != nullptr && *alias != nullptr; ++alias) {
      names->Add(*alias);
    }
  }
  return names;
}

uint16_t TIdStackPosix::HostToNet16(uint16_t AValue) {
  return htons(AValue);
}
int TIdStackPosix::ListenSocket(TIdStackSocketHandle ASocket, int ABacklog) {
  return listen(ASocket, ABacklog);
}
uint16_t TIdStackPosix::NetToHost16(uint16_t AValue) {
  return ntohs(AValue);
}
uint32_t TIdStackPosix::HostToNet32(uint32_t AValue) {
  return htonl(AValue);
}
uint32_t TIdStackPosix::NetToHost32(uint32_t AValue) {
  return ntohl(AValue);
}

int TIdStackPosix::ReceiveSocket(TIdStackSocketHandle ASocket, void* ABuffer, int ALength,
                                 int AFlags) {
  // A negative length is refused before recv, returning -1 with errno EINVAL.
  if (!LengthIsValid(ALength)) {
    return -1;
  }
  // A result of 0 means the peer closed, or that ALength was 0.
  return int(RetryOnInterrupt([&] { return recv(ASocket, ABuffer, size_t(ALength), AFlags); }));
}

int TIdStackPosix::ReceiveFromSocket(TIdStackSocketHandle ASocket, void* ABuffer, int ALength,
                                     int AFlags, std::string& VIP, int& VPort) {
  if (!LengthIsValid(ALength)) {
    return -1;
  }
  sockaddr_storage addr{};
  socklen_t length = sizeof(addr);
  // length goes in as the record's size and comes back as the size of the sender's address.
  const int result = int(RetryOnInterrupt([&] {
    return recvfrom(ASocket, ABuffer, size_t(ALength), AFlags, reinterpret_cast<sockaddr*>(&addr),
                    &length);
  }));
  if (result != -1) {
    int family = 0;
    ReadAddress(*this, addr, family, VIP, VPort);
  }
  return result;
}

int TIdStackPosix::SelectSockets(TIdSocketList* ARead, TIdSocketList* AWrite, TIdSocketList* AError,
                                 int ATimeout) {
  // What select would report for each set, in poll's terms.
  struct TSet {
    TIdSocketList* List;
    short Events;
    short Ready;
  };
  // The read set also counts POLLHUP and POLLERR, as select reports a closed or failed socket
  // readable; the next recv then returns 0 or the error. The write set counts POLLERR, and the
  // error set waits for urgent data (POLLPRI).
  const TSet sets[] = {{ARead, POLLIN, POLLIN | POLLHUP | POLLERR},
                       {AWrite, POLLOUT, POLLOUT | POLLERR},
                       {AError, POLLPRI, POLLPRI}};

  std::vector<pollfd> fds;
  for (const TSet& set : sets) {
    if (set.List == nullptr) {
      continue;
    }
    // Each list's size is checked against IdSocketSetSize before any waiting starts.
    if (set.List->SocketCount() > IdSocketSetSize) {
      throw EIdStackSetSizeExceeded();
    }
    // fds holds each list's sockets one after another, in the order of sets. The pass below
    // depends on that order and uses next to find each list's entries.
    for (int i = 0; i < set.List->SocketCount(); ++i) {
      fds.push_back({set.List->ItemAt(i), set.Events, 0});
    }
  }

  // This covers every list being null or empty.
  if (fds.empty()) {
    // Nothing to wait for: select refuses that rather than sleeping.
    errno = EINVAL;
    return -1;
  }
  // Any negative timeout, WaitDefault included, reaches PollFor as no limit.
  int result = PollFor(fds.data(), fds.size(), ATimeout == WaitForever ? -1 : ATimeout);
  // The poll's errno is saved so the list updates below cannot replace it before it is restored at
  // the end.
  const int savedErrno = errno;
  for (const pollfd& fd : fds) {
    // A single descriptor that is not open turns the whole call into -1 with EBADF, as select
    // would.
    if (result > 0 && (fd.revents & POLLNVAL) != 0) {
      // select refuses a set holding a descriptor that is not open.
      result = -1;
      errno = EBADF;
    }
  }
  const int resultErrno = result == -1 ? errno : savedErrno;

  int ready = 0;
  size_t next = 0;
  for (const TSet& set : sets) {
    if (set.List == nullptr) {
      continue;
    }
    const int count = set.List->SocketCount();
    for (int i = 0; i < count; ++i) {
      // Every socket is removed first and only the ready ones are added back. When the result is 0
      // or -1, each given list ends empty.
      set.List->RemoveSocket(fds[next + size_t(i)].fd);
    }
    for (int i = 0; i < count; ++i) {
      const pollfd& fd = fds[next + size_t(i)];
      if (result > 0 && (fd.revents & set.Ready) != 0) {
        set.List->AddSocket(fd.fd);
        // Readiness is counted per list entry, so a socket ready in both the read and write lists
        // counts twice.
        ++ready;
      }
    }
    next += size_t(count);
  }
  errno = resultErrno;
  return result > 0 ? ready : result;
}

int TIdStackPosix::SendSocket(TIdStackSocketHandle ASocket, const void* ABuffer, int ALength,
                              int AFlags) {
  if (!LengthIsValid(ALength)) {
    return -1;
  }
  // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE.
  return int(RetryOnInterrupt(
      [&] { return send(ASocket, ABuffer, size_t(ALength), AFlags | MSG_NOSIGNAL); }));
}

int TIdStackPosix::SendToSocket(TIdStackSocketHandle ASocket, const void* ABuffer, int ALength,
                                int AFlags, const std::string& AIP, int APort) {
  if (!LengthIsValid(ALength)) {
    return -1;
  }
  // The record's family comes from the text of AIP.
  const TSocketAddress addr = MakeAddressOf(*this, AIP, APort);
  return int(RetryOnInterrupt([&] {
    return sendto(ASocket, ABuffer, size_t(ALength), AFlags | MSG_NOSIGNAL, addr.Get(),
                  addr.Length);
  }));
}

int TIdStackPosix::WriteSocketOption(TIdStackSocketHandle ASocket, int ALevel, int AOption,
                                     const void* AValue, int ALength) {
  return setsockopt(ASocket, ALevel, AOption, AValue, socklen_t(ALength));
}

TIdStackSocketHandle TIdStackPosix::CreateSocket(int AFamily, int AType, int AProtocol) {
  // SOCK_CLOEXEC is added to the type so every socket made here is closed across exec.
  return socket(AFamily, AType | SOCK_CLOEXEC, AProtocol);
}

int TIdStackPosix::ShutdownSocket(TIdStackSocketHandle ASocket, int AHow) {
  return shutdown(ASocket, AHow);
}

std::string TIdStackPosix::DescribeSocketError(int AErrorCode) {
  // 11001 comes from name lookups, not from errno, and gets its text here.
  if (AErrorCode == WSAHOST_NOT_FOUND) {
    return SocketErrorMessage(AErrorCode, "Host not found.");
  }
  return TIdStack::DescribeSocketError(AErrorCode);
}

int TIdStackPosix::LastSocketError() {
  // The translation reads errno when LastSocketError is called, so it must be called right after
  // the failed call, before anything else changes errno.
  return WinsockErrorFromErrno(errno);
}

void TIdStackPosix::PeerAddressOf(TIdStackSocketHandle ASocket, int& VFamily, std::string& VIP,
                                  int& VPort) {
  sockaddr_storage addr{};
  socklen_t length = sizeof(addr);
  // CheckSocketResult raises on -1, so ReadAddress only sees a record that getpeername filled in.
  CheckSocketResult(getpeername(ASocket, reinterpret_cast<sockaddr*>(&addr), &length));
  ReadAddress(*this, addr, VFamily, VIP, VPort);
}

void TIdStackPosix::LocalAddressOf(TIdStackSocketHandle ASocket, int& VFamily, std::string& VIP,
                                   int& VPort) {
  sockaddr_storage addr{};
  socklen_t length = sizeof(addr);
  CheckSocketResult(getsockname(ASocket, reinterpret_cast<sockaddr*>(&addr), &length));
  ReadAddress(*this, addr, VFamily, VIP, VPort);
}

int TIdStackPosix::ReadSocketOption(TIdStackSocketHandle ASocket, int ALevel, int AOption,
                                    void* AValue, int& VLength) {
  // VLength is converted to socklen_t for the call, and the size actually written comes back
  // through it.
  socklen_t length = socklen_t(VLength);
  const int result = getsockopt(ASocket, ALevel, AOption, AValue, &length);
  VLength = int(length);
  return result;
}

std::string TIdStackPosix::AddressToText(const TIdInAddr& AAddress) {
  return Format("%d.%d.%d.%d", AAddress[0], AAddress[1], AAddress[2], AAddress[3]);
}

TIdInAddr TIdStackPosix::TextToAddress(const std::string& AText) {
  TIdInAddr bytes{};
  // ParseIPText writes bytes only on success, so the exception path never returns a partial
  // address.
  if (!ParseIPText(AText, &bytes)) {
    throw EIdInvalidIPAddress::ForText(AText);
  }
  return bytes;
}

int TIdStackPosix::SetSocketBlocking(TIdStackSocketHandle ASocket, bool ABlocking) {
  // The current flags are read first so that only O_NONBLOCK changes.
  const int flags = fcntl(ASocket, F_GETFL);
  if (flags == -1) {
    return -1;
  }
  return fcntl(ASocket, F_SETFL, ABlocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

int TIdStackPosix::AwaitConnect(TIdStackSocketHandle ASocket, int ATimeout, int& VErrorCode) {
  pollfd fd{ASocket, POLLOUT, 0};
  // A result of 0 means the timeout passed and the connect is still pending. A result of -1 means
  // the wait itself failed; both are returned unchanged.
  const int rc = PollFor(&fd, 1, ATimeout == WaitForever ? -1 : ATimeout);
  if (rc <= 0) {
    return rc;
  }
  // A socket that is not open reports POLLNVAL; it becomes -1 with EBADF.
  if ((fd.revents & POLLNVAL) != 0) {
    errno = EBADF;
    return -1;
  }
  int error = 0;
  socklen_t length = sizeof(error);
  if (getsockopt(ASocket, SOL_SOCKET, SO_ERROR, &error, &length) == -1) {
    return -1;
  }
  // SO_ERROR gives an errno value, translated here to its Winsock number, such as 10061 for a
  // refused connect.
  VErrorCode = WinsockErrorFromErrno(error);
  // The end of a pending connect is where its failure becomes known: record
  // it as a check of a failed blocking connect would.
  if (VErrorCode != 0) {
    SetRecordedError(VErrorCode);
  }
  return 1;
}
