// TIdStack's own operations, the stack's globals and its error texts.

#include "stack/IdStack.h"

#include <algorithm>
#include <system_error>

#include "base/CaseText.h"
#include "base/Convert.h"
#include "base/Format.h"
#include "stack/IdStackPosix.h"
#include "util/IdGlobal.h"

std::unique_ptr<TIdStack> GlobalStack;
int LiveComponentCount = 0;
// The factory that MakeStack calls; it makes the posix stack unless it is reassigned before a
// stack is made.
TIdStackClass StackClass = &TIdStackPosix::Make;
TIdServeFileProc ServeFileHook = nullptr;

TCriticalSection& StackLock() {
  // Made on first use, so it exists before any component that needs it, and
  // freed after every static component constructed later.
  static TCriticalSection lock;
  return lock;
}

// With code 0 the message stays the bare title; otherwise it becomes the title, ": " and the
// system's text for the code.
EIdWS2StubError::EIdWS2StubError(std::string ATitle, int ASystemErrorCode)
    : EIdException(ATitle),
      FErrorTitle(std::move(ATitle)),
      FSystemErrorCode(ASystemErrorCode),
      FSystemErrorText(ASystemErrorCode == 0 ? std::string()
                                             : std::system_category().message(ASystemErrorCode)) {
  if (FSystemErrorCode != 0) {
    SetMessage(FErrorTitle + ": " + FSystemErrorText);
  }
}

EIdInvalidIPAddress EIdInvalidIPAddress::ForText(const std::string& AText) {
  return EIdInvalidIPAddress(Format("%s is not a valid IP address.", AText));
}

namespace {

struct TSocketErrorText {
  int Code;
  const char* Text;
};

// Message texts keyed by the Winsock numbers of IdSocketErrors.h, so a code translated there finds
// its text here; the resolver codes and the other numbers missing below have no text.
constexpr TSocketErrorText SocketErrorTexts[] = {
    {10004, "Interrupted system call."},
    {10009, "Bad file number."},
    {10013, "Access denied."},
    {10014, "Bad address."},
    {10022, "Invalid argument."},
    {10024, "Too many open files."},
    {10035, "Operation would block. "},
    {10036, "Operation now in progress."},
    {10037, "Operation already in progress."},
    {10038, "Socket operation on non-socket."},
    {10039, "Destination address required."},
    {10040, "Message too long."},
    {10041, "Protocol wrong type for socket."},
    {10042, "Bad protocol option."},
    {10043, "Protocol not supported."},
    {10044, "Socket type not supported."},
    {10045, "Operation not supported on socket."},
    {10046, "Protocol family not supported."},
    {10047, "Address family not supported by protocol family."},
    {10048, "Address already in use."},
    {10049, "Cannot assign requested address."},
    {10050, "Network is down."},
    {10051, "Network is unreachable."},
    {10052, "Net dropped connection or reset."},
    {10053, "Software caused connection abort."},
    {10054, "Connection reset by peer."},
    {10055, "No buffer space available."},
    {10056, "Socket is already connected."},
    {10057, "Socket is not connected."},
    {10058, "Cannot send or receive after socket is closed."},
    {10059, "Too many references, cannot splice."},
    {10060, "Connection timed out."},
    {10061, "Connection refused."},
    {10062, "Too many levels of symbolic links."},
    {10063, "File name too long."},
    {10064, "Host is down."},
    {10065, "No route to host."},
    {10066, "Directory not empty"},
};

// An unknown code gives an empty text, so DescribeSocketError still produces "Socket Error #
// 11001", and the message then ends right after its line break.
std::string SocketErrorText(int ACode) {
  for (const TSocketErrorText& e : SocketErrorTexts) {
    if (e.Code == ACode) {
      return e.Text;
    }
  }
  return {};
}

// An integer text that is not negative, else -1.
int64_t ReadPart(std::string_view APart) {
  // A part that fails to read or is negative gives -1, which InRange rejects for every limit.
  int64_t value = 0;
  if (!TryStrToInt64(APart, value) || value < 0) {
    return -1;
  }
  return value;
}

bool InRange(int64_t AValue, int64_t AMax) {
  return AValue >= 0 && AValue <= AMax;
}

}  // namespace

TIdStack::TIdStack() = default;
TIdStack::~TIdStack() = default;

namespace {

// There is one stack per process, so one number per thread serves it.
thread_local int GRecordedError = 0;

}  // namespace

// Each thread reads back only the code it recorded itself; a thread that has recorded nothing sees
// 0.
int TIdStack::RecordedError() const {
  return GRecordedError;
}

void TIdStack::SetRecordedError(int AErrorCode) {
  GRecordedError = AErrorCode;
}

std::string TIdStack::DescribeSocketError(int AErrorCode) {
  return SocketErrorMessage(AErrorCode, SocketErrorText(AErrorCode));
}

std::string TIdStack::SocketErrorMessage(int AErrorCode, const std::string& AText) {
  return Format("Socket Error # %d\r\n%s", AErrorCode, AText);
}

bool TIdStack::CheckSocketResult(int AResult) {
  return CheckSocketResult(AResult, {});
}

// Returns false when AResult is not the error marker; otherwise the last socket error is recorded,
// and the call returns true if that code is in AIgnore (for example WSAEWOULDBLOCK on a
// non-blocking socket), else raises EIdSocketError with the described message.
bool TIdStack::CheckSocketResult(int AResult, std::initializer_list<int> AIgnore) {
  if (AResult != Id_SOCKET_ERROR) {
    return false;
  }
  const int code = LastSocketError();
  SetRecordedError(code);
  if (std::find(AIgnore.begin(), AIgnore.end(), code) != AIgnore.end()) {
    return true;
  }
  RaiseSocketFailure(code);
}

void TIdStack::RaiseSocketFailure(int AErrorCode) {
  throw EIdSocketError(AErrorCode, DescribeSocketError(AErrorCode));
}

TIdStackSocketHandle TIdStack::NewSocketHandle(int AType, int AProtocol, TIdIPVersion AVersion) {
  // A failed create raises EIdInvalidSocket, so callers never receive the invalid handle.
  const TIdStackSocketHandle socket = CreateSocket(FamilyOf(AVersion), AType, AProtocol);
  if (socket == Id_INVALID_SOCKET) {
    throw EIdInvalidSocket();
  }
  return socket;
}

std::string TIdStack::ResolveHostName(const std::string& AHost) {
  // "localhost" in any case gives the loopback address without a lookup, and an IPv4 or IPv6 text
  // is returned unchanged; only other names reach HostToAddress.
  if (SameText(AHost, "LOCALHOST")) {
    return "127.0.0.1";
  }
  if (IsIPAddress(AHost) || IsIPv6Address(AHost)) {
    return AHost;
  }
  return HostToAddress(AHost);
}

bool TIdStack::IsIPv6Address(std::string_view AText) {
  return ParseIPv6Text(AText);
}

TIdIn6Addr TIdStack::TextToIn6Addr(const std::string& AText) {
  TIdIn6Addr bytes{};
  // Unlike ParseIPv6Text, this raises an EIdInvalidIPAddress naming the text instead of returning
  // false.
  if (!ParseIPv6Text(AText, &bytes)) {
    throw EIdInvalidIPAddress::ForText(AText);
  }
  return bytes;
}

// The number of dot-separated parts chooses the form, and the last part fills every byte left: one
// part is a 32-bit number, two give a byte and 24 bits, three give two bytes and 16 bits, and four
// give four bytes.
bool TIdStack::ParseIPText(std::string_view AText, TIdInAddr* VAddress, TIdIPKind* VKind) {
  std::string rest(AText);
  const std::string s1 = TakeToken(rest, ".");
  const std::string s2 = TakeToken(rest, ".");
  const std::string s3 = TakeToken(rest, ".");
  const int64_t p1 = ReadPart(s1);

  TIdInAddr bytes{};
  TIdIPKind kind = ipInvalid;
  if (s2.empty()) {
    // "3232235777" is 0xC0A80101 and gives 192.168.1.1.
    if (InRange(p1, 4294967295LL)) {
      bytes = {uint8_t(p1 >> 24), uint8_t(p1 >> 16), uint8_t(p1 >> 8), uint8_t(p1)};
      kind = ipNumeric;
    }
  } else if (s3.empty()) {
    const int64_t p2 = ReadPart(s2);
    if (InRange(p1, 255) && InRange(p2, 16777215)) {
      bytes = {uint8_t(p1), uint8_t(p2 >> 16), uint8_t(p2 >> 8), uint8_t(p2)};
      kind = ipDotted;
    }
  } else if (rest.empty()) {
    const int64_t p2 = ReadPart(s2);
    const int64_t p3 = ReadPart(s3);
    if (InRange(p1, 255) && InRange(p2, 255) && InRange(p3, 65535)) {
      bytes = {uint8_t(p1), uint8_t(p2), uint8_t(p3 >> 8), uint8_t(p3)};
      kind = ipDotted;
    }
  } else {
    const int64_t p2 = ReadPart(s2);
    const int64_t p3 = ReadPart(s3);
    const int64_t p4 = ReadPart(rest);
    if (InRange(p1, 255) && InRange(p2, 255) && InRange(p3, 255) && InRange(p4, 255)) {
      bytes = {uint8_t(p1), uint8_t(p2), uint8_t(p3), uint8_t(p4)};
      kind = ipDotted;
    }
  }

  // VKind is written even for an invalid text, as ipInvalid; VAddress is written only on success.
  if (VKind != nullptr) {
    *VKind = kind;
  }
  if (kind == ipInvalid) {
    return false;
  }
  if (VAddress != nullptr) {
    *VAddress = bytes;
  }
  return true;
}

TIdIPKind TIdStack::IPKindOf(std::string_view AText) {
  TIdIPKind kind = ipInvalid;
  ParseIPText(AText, nullptr, &kind);
  return kind;
}

bool TIdStack::IPKindIs(std::string_view AText, TIdIPKind AKind) {
  return IPKindOf(AText) == AKind;
}

// True only for the IPv4 forms that ParseIPText reads; IPv6 texts are checked by IsIPv6Address.
bool TIdStack::IsIPAddress(std::string_view AText) {
  return IPKindOf(AText) != ipInvalid;
}

// Builds a stack with whatever StackClass holds at the time of the call.
std::unique_ptr<TIdStack> TIdStack::MakeStack() {
  return StackClass();
}
