/*
 * Wraps a target stream so that it only ever receives writes. Write counts every accepted byte in
 * FWritten, applies the sink limit and the held-byte limit, and forwards what fits to the target.
 * Seek, Size and SetSize either go straight to an in-memory target or are answered from FWritten;
 * pass-through is chosen once, in the constructor. The held-byte limit applies to
 * CheckAnnouncedLength and Write only after LimitHeldBytes has been called.
 */
#include "http/IdHTTPBodySink.h"

#include <algorithm>

#include "base/Exception.h"
#include "base/Format.h"
#include "http/IdHTTPLimits.h"

namespace {

// Streams whose bytes live in memory: seeking and sizing them costs no
// system call and cannot fail for want of a seekable device.
bool HoldsBytesInMemory(TStream* AStream) {
  return dynamic_cast<TCustomMemoryStream*>(AStream) != nullptr ||
         dynamic_cast<TStringStream*>(AStream) != nullptr ||
         dynamic_cast<TNullStream*>(AStream) != nullptr;
}

// Streams that keep what is written to them, in memory.
bool KeepsBytesInMemory(TStream* AStream) {
  return dynamic_cast<TCustomMemoryStream*>(AStream) != nullptr ||
         dynamic_cast<TStringStream*>(AStream) != nullptr;
}

}  // namespace

TIdBodySink::TIdBodySink(TStream* ATarget, int64_t ALimit)
    : FTarget(ATarget), FLimit(ALimit), FPassThrough(ALimit < 0 && HoldsBytesInMemory(ATarget)) {}

// Reading always yields 0 bytes, since the sink is only written to.
int64_t TIdBodySink::Read(void*, int64_t) {
  return 0;
}

void TIdBodySink::LimitHeldBytes(int64_t AMax) {
  FHeldLimit = KeepsBytesInMemory(FTarget) && AMax > 0 ? AMax : 0;
}

void TIdBodySink::CheckAnnouncedLength(int64_t ALength) const {
  if (FHeldLimit > 0 && ALength > FHeldLimit) {
    throw EIdHTTPLimitExceeded(BodyTooLargeText(FHeldLimit));
  }
}

int64_t TIdBodySink::Write(const void* ABuffer, int64_t ACount) {
  if (ACount <= 0) return 0;
  // This check runs before anything is written, so a chunk that would pass the held limit stores
  // none of its bytes. For example, with a limit of 100 and 90 bytes written, a chunk of 11 throws
  // and FWritten stays 90.
  if (FHeldLimit > 0 && ACount > FHeldLimit - FWritten) {
    throw EIdHTTPLimitExceeded(BodyTooLargeText(FHeldLimit));
  }
  // Example: FLimit 100, FWritten 90, ACount 25 makes over true and count 10. The target gets 10
  // bytes, FWritten becomes 100, and then the exception is thrown.
  const bool over = FLimit >= 0 && ACount > FLimit - FWritten;
  const int64_t count = over ? FLimit - FWritten : ACount;
  int64_t written = count;
  if (FTarget != nullptr && count > 0) written = FTarget->Write(ABuffer, count);
  // FWritten counts what the target accepted, which may be less than count. With no target, count
  // itself is counted.
  FWritten += written;
  if (over) throw EIdBodyLimitReached(Format("Body limit of %d bytes reached.", FLimit));
  return written;
}

int64_t TIdBodySink::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  if (FPassThrough) return FTarget->Seek(AOffset, AOrigin);
  // Only a seek that lands on FWritten succeeds: soBeginning with FWritten, or any other origin
  // with an offset of 0, which is how a caller asks for the position.
  const int64_t target = AOrigin == soBeginning ? AOffset : FWritten + AOffset;
  if (target != FWritten) throw EStreamSeekError();
  return FWritten;
}

int64_t TIdBodySink::Size() {
  return FPassThrough ? FTarget->Size() : FWritten;
}

void TIdBodySink::SetSize(int64_t ANewSize) {
  if (FPassThrough) {
    FTarget->SetSize(ANewSize);
    return;
  }
  if (ANewSize < FWritten) throw EStreamSizeError();
}
