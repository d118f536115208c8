// Fixed-size socket sets.

#include "stack/IdSocketList.h"

// The default factory builds the posix list; reassigning this pointer changes what every later
// CreateSocketList returns.
TIdSocketListClass SocketListClass = [] {
  return std::unique_ptr<TIdSocketList>(std::make_unique<TIdSocketListPosix>());
};

std::unique_ptr<TIdSocketList> TIdSocketList::CreateSocketList() {
  return SocketListClass();
}

namespace {
[[noreturn]] void RaiseSetSizeExceeded() {
  throw EIdStackSetSizeExceeded();
}
}  // namespace

TIdStackSocketHandle TIdSocketListPosix::ItemAt(int AIndex) {
  if (AIndex < 0 || AIndex >= FCount) {
    RaiseSetSizeExceeded();
  }
  return FSockets[AIndex];
}

void TIdSocketListPosix::AddSocket(TIdStackSocketHandle ASocket) {
  if (FCount == IdSocketSetSize) {
    RaiseSetSizeExceeded();
  }
  FSockets[FCount++] = ASocket;
}

void TIdSocketListPosix::RemoveSocket(TIdStackSocketHandle ASocket) {
  for (int i = 0; i < FCount; ++i) {
    if (FSockets[i] == ASocket) {
      // The last entry moves into the freed slot and the vacated slot is zeroed, so the order of
      // sockets is not kept.
      FSockets[i] = FSockets[FCount - 1];
      FSockets[FCount - 1] = 0;
      --FCount;
      return;
    }
  }
}
