/*
 * Implements the forward-only sink. Write checks the size limit before handing bytes to the
 * subclass's Deliver, and Seek and SetSize accept only requests that leave the written bytes in
 * place.
 */
#include "app/cli/CliSink.h"

int64_t TSinkStream::Write(const void* ABuffer, int64_t ACount) {
  if (ACount <= 0) return 0;
  // The check subtracts instead of adding, so it cannot overflow. With a limit of 100 and 90 bytes
  // written, 11 more bytes raise and 10 pass.
  if (FMaxSize >= 0 && ACount > FMaxSize - FWritten) throw ECliFileTooLarge();
  Deliver(std::string_view(static_cast<const char*>(ABuffer), size_t(ACount)));
  FWritten += ACount;
  return ACount;
}

int64_t TSinkStream::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  const int64_t target = AOrigin == soBeginning ? AOffset
                         : AOrigin == soCurrent ? FWritten + AOffset
                                                : FWritten;
  if (target != FWritten) throw ECliNotRewindable();
  return FWritten;
}

void TSinkStream::SetSize(int64_t ANewSize) {
  if (ANewSize < FWritten) throw ECliNotRewindable();
}

void TMatchSink::Deliver(std::string_view AData) {
  FStream.Write(AData);
  // The held size is checked after writing, so it may pass the limit by one block before raising.
  if (FHeldLimit > 0 && int64_t(FStream.Held()) > FHeldLimit) throw ECliBodyTooLarge(FHeldLimit);
}
