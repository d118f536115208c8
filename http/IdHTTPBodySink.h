// TIdBodySink: the stream the body reader writes a response body into.
//
// It stands between the body reader and the stream that is to receive the
// body, so that the receiving stream only ever sees the body written in
// order as it arrives:
//
//   - a stream that keeps its bytes in memory (a string or memory stream) is
//     passed through whole: sizing it ahead for an announced length saves
//     the copies of growing it;
//   - any other stream (a file, a pipe, a device, a caller's own kind) gets
//     nothing but writes: the sink answers the reader's questions about
//     position and size itself, so a stream that cannot seek or change its
//     size is written as the bytes come, in constant memory;
//   - without a stream the bytes go nowhere.
//
// A sink with a limit keeps that many bytes at most: the write that would
// pass it stores what fits and raises EIdBodyLimitReached, which ends the
// read. A limited sink never passes size requests through, so an announced
// length reserves nothing beyond the limit.
//
// A body held in memory for the caller is bounded by MaxBodySize
// (LimitHeldBytes): past it the sink writes nothing more and raises
// EIdHTTPLimitExceeded, which fails the request.
#pragma once

#include <cstdint>

#include "base/Stream.h"
#include "util/IdException.h"

// The body has more bytes than the sink may keep; the bytes up to the
// limit have been written.
class EIdBodyLimitReached : public EIdException {
 public:
  using EIdException::EIdException;
};

class TIdBodySink : public TStream {
 public:
  // ATarget may be null (the bytes are dropped); ALimit -1: no limit.
  explicit TIdBodySink(TStream* ATarget, int64_t ALimit = -1);

  int64_t Read(void* ABuffer, int64_t ACount) override;
  int64_t Write(const void* ABuffer, int64_t ACount) override;
  // Without pass-through only the current position can be sought.
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
  int64_t Size() override;
  // Without pass-through a size at or beyond the bytes written is a hint
  // that is not needed; a smaller one cannot be honoured and raises.
  void SetSize(int64_t ANewSize) override;

  // When the target keeps its bytes in memory, at most AMax of them (0: no
  // limit); a target of any other kind is not limited.
  void LimitHeldBytes(int64_t AMax);
  // Raises EIdHTTPLimitExceeded when a body of ALength bytes would pass the
  // limit of LimitHeldBytes.
  void CheckAnnouncedLength(int64_t ALength) const;

  // Bytes written through this sink.
  int64_t Written() const { return FWritten; }
  bool PassesThrough() const { return FPassThrough; }

 private:
  TStream* FTarget;
  int64_t FLimit;
  bool FPassThrough;
  int64_t FWritten = 0;
  int64_t FHeldLimit = 0;
};
