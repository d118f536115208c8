// The one translation of platform failures into Winsock numbers.

#include "stack/IdSocketErrors.h"

#include <netdb.h>

#include <cerrno>

namespace {

// Which numbering a native code comes from; lookups match the source as well as the number, so a
// resolver code is never read as an errno value that has the same number.
enum TSource { srcErrno, srcResolver };

// One row of the table: a native code from Source and the Winsock number it becomes.
struct TErrorMapping {
  TSource Source;
  int Native;
  int Winsock;
};

// EPIPE is what a send meets once the peer has reset the connection; the
// caller sees it as the reset it is.
constexpr TErrorMapping ErrorMappings[] = {
    {srcErrno, EINTR, WSAEINTR},
    {srcErrno, EBADF, WSAEBADF},
    {srcErrno, EACCES, WSAEACCES},
    {srcErrno, EPERM, WSAEACCES},
    {srcErrno, EFAULT, WSAEFAULT},
    {srcErrno, EINVAL, WSAEINVAL},
    {srcErrno, EMFILE, WSAEMFILE},
    {srcErrno, ENFILE, WSAEMFILE},
    {srcErrno, EWOULDBLOCK, WSAEWOULDBLOCK},
    {srcErrno, EINPROGRESS, WSAEINPROGRESS},
    {srcErrno, EALREADY, WSAEALREADY},
    {srcErrno, ENOTSOCK, WSAENOTSOCK},
    {srcErrno, EDESTADDRREQ, WSAEDESTADDRREQ},
    {srcErrno, EMSGSIZE, WSAEMSGSIZE},
    {srcErrno, EPROTOTYPE, WSAEPROTOTYPE},
    {srcErrno, ENOPROTOOPT, WSAENOPROTOOPT},
    {srcErrno, EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {srcErrno, ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {srcErrno, EOPNOTSUPP, WSAEOPNOTSUPP},
    {srcErrno, EPFNOSUPPORT, WSAEPFNOSUPPORT},
    {srcErrno, EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {srcErrno, EADDRINUSE, WSAEADDRINUSE},
    {srcErrno, EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {srcErrno, ENETDOWN, WSAENETDOWN},
    {srcErrno, ENETUNREACH, WSAENETUNREACH},
    {srcErrno, ENETRESET, WSAENETRESET},
    {srcErrno, ECONNABORTED, WSAECONNABORTED},
    {srcErrno, ECONNRESET, WSAECONNRESET},
    {srcErrno, EPIPE, WSAECONNRESET},
    {srcErrno, ENOBUFS, WSAENOBUFS},
    {srcErrno, ENOMEM, WSAENOBUFS},
    {srcErrno, EISCONN, WSAEISCONN},
    {srcErrno, ENOTCONN, WSAENOTCONN},
    {srcErrno, ESHUTDOWN, WSAESHUTDOWN},
    {srcErrno, ETOOMANYREFS, WSAETOOMANYREFS},
    {srcErrno, ETIMEDOUT, WSAETIMEDOUT},
    {srcErrno, ECONNREFUSED, WSAECONNREFUSED},
    {srcErrno, ELOOP, WSAELOOP},
    {srcErrno, ENAMETOOLONG, WSAENAMETOOLONG},
    {srcErrno, EHOSTDOWN, WSAEHOSTDOWN},
    {srcErrno, EHOSTUNREACH, WSAEHOSTUNREACH},
    {srcErrno, ENOTEMPTY, WSAENOTEMPTY},
    {srcResolver, EAI_NONAME, WSAHOST_NOT_FOUND},
    {srcResolver, EAI_AGAIN, WSATRY_AGAIN},
    {srcResolver, EAI_FAIL, WSANO_RECOVERY},
    {srcResolver, EAI_NODATA, WSANO_DATA},
    {srcResolver, EAI_ADDRFAMILY, WSANO_DATA},
    {srcResolver, EAI_MEMORY, WSAENOBUFS},
    {srcResolver, EAI_SERVICE, WSATYPE_NOT_FOUND},
    {srcResolver, EAI_FAMILY, WSAEAFNOSUPPORT},
    {srcResolver, EAI_SOCKTYPE, WSAESOCKTNOSUPPORT},
    {srcResolver, EAI_BADFLAGS, WSAEINVAL},
    {srcResolver, EAI_OVERFLOW, WSAEFAULT},
};

// A linear search in which the first entry with this source and number wins, and a code with no
// entry gives AUnknown; several native codes share one Winsock number, such as EPIPE and
// ECONNRESET.
int Translate(TSource ASource, int ANative, int AUnknown) {
  for (const TErrorMapping& m : ErrorMappings) {
    if (m.Source == ASource && m.Native == ANative) {
      return m.Winsock;
    }
  }
  return AUnknown;
}

}  // namespace

int WinsockErrorFromErrno(int AErrno) {
  // Zero means no error and passes through untranslated; an errno value missing from the table
  // comes back as itself.
  if (AErrno == 0) {
    return 0;
  }
  return Translate(srcErrno, AErrno, AErrno);
}

int WinsockErrorFromResolver(int AResolverError, int AErrno) {
  // EAI_SYSTEM puts the real failure in errno, so that value is translated instead; with AErrno 0
  // the code falls through to the table, which has no EAI_SYSTEM entry, and gives WSANO_RECOVERY
  // like any other unknown resolver code.
  if (AResolverError == EAI_SYSTEM && AErrno != 0) {
    return WinsockErrorFromErrno(AErrno);
  }
  // A resolver failure without a known number is still a failed lookup.
  return Translate(srcResolver, AResolverError, WSANO_RECOVERY);
}
