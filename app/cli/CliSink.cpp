#include "app/cli/CliSink.h"

#include <unistd.h>

#include <new>

int64_t TSinkStream::Write(const void* ABuffer, int64_t ACount) {
  if (ACount <= 0) return 0;
  Deliver(std::string_view(static_cast<const char*>(ABuffer), size_t(ACount)));
  FWritten += ACount;
  return ACount;
}

int64_t TSinkStream::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  const int64_t target = AOrigin == soBeginning ? AOffset
                         : AOrigin == soCurrent ? FWritten + AOffset
                                                : FWritten;
  if (target != FWritten) throw EStreamError("A streamed body cannot be rewound");
  return FWritten;
}

void TSinkStream::SetSize(int64_t ANewSize) {
  if (ANewSize < FWritten) throw EStreamError("A streamed body cannot be rewound");
}

void TCollectSink::Deliver(std::string_view AData) {
  if (!FReserved) ReserveAnnounced();
  FBody.append(AData);
}

void TCollectSink::ReserveAnnounced() {
  FReserved = true;
  const int64_t announced = FHint ? FHint() : -1;
  if (announced <= 0) return;
  // More than the machine's memory could not be held anyway; growing as the
  // bytes come then reports the failure where it happens.
  const int64_t memory = int64_t(sysconf(_SC_PHYS_PAGES)) * int64_t(sysconf(_SC_PAGESIZE));
  if (memory > 0 && announced > memory) return;
  try {
    FBody.reserve(size_t(announced));
  } catch (const std::bad_alloc&) {
    // No address space for it at once: grow as the bytes come.
  }
}
