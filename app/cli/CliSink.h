// Where linkgrab-cli puts a body as the client reads it: streamed through
// to a file, pipe, device or stdout, or collected for the link scan.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/ExtractLinks.h"
#include "base/Exception.h"
#include "base/Stream.h"

// A failure found by linkgrab-cli itself: a body that cannot be written or
// decoded as it arrives, a URL it will not fetch.
class ECliError : public Exception {
 public:
  using Exception::Exception;
};

// Standard output refused what was written (a closed pipe, a full disk).
class ECliOutputError : public ECliError {
 public:
  ECliOutputError() : ECliError("Cannot write to standard output.") {}
};

// A body that streams through cannot go back to what it passed on.
class ECliNotRewindable : public EStreamError {
 public:
  ECliNotRewindable() : EStreamError("A streamed body cannot be rewound") {}
};

// A body larger than --max-filesize allows, announced or arriving.
class ECliFileTooLarge : public ECliError {
 public:
  ECliFileTooLarge() : ECliError("Maximum file size exceeded.") {}
};

// A body that must be held whole (its pattern cannot be scanned in
// pieces) and is larger than the limit for held bodies.
class ECliBodyTooLarge : public ECliError {
 public:
  explicit ECliBodyTooLarge(int64_t ALimit)
      : ECliError("The body is too large to hold for this pattern (more than " +
                  std::to_string(ALimit) + " bytes).") {}
};

// Bodies that must be held whole are refused beyond this size.
constexpr int64_t DefaultMaxHeldBody = int64_t(256) << 20;

// A stream that only goes forward. The client sizes a stream in advance
// and trims it at the end; both are no-ops here, since nothing is ever
// taken back. Position and Size are the bytes written so far.
class TSinkStream : public TStream {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* ABuffer, int64_t ACount) override;
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
  int64_t Size() override { return FWritten; }
  // Taking back bytes already passed on is impossible: raises.
  void SetSize(int64_t ANewSize) override;

  int64_t Written() const { return FWritten; }
  // More bytes than this raise ECliFileTooLarge (-1: no limit).
  void SetMaxSize(int64_t AMaxSize) { FMaxSize = AMaxSize; }
  // The body has ended: raises when what was written is incomplete.
  virtual void Finish() {}

 protected:
  virtual void Deliver(std::string_view AData) = 0;

 private:
  int64_t FWritten = 0;
  int64_t FMaxSize = -1;
};

// Passes each block on to a writer function (a file, standard output).
class TWriterSink : public TSinkStream {
 public:
  using TWriter = std::function<void(std::string_view)>;
  explicit TWriterSink(TWriter AWriter) : FWriter(std::move(AWriter)) {}

 protected:
  void Deliver(std::string_view AData) override { FWriter(AData); }

 private:
  TWriter FWriter;
};

// Scans the body for matches as it arrives (the link mode and -e), keeping
// only what an unfinished match may still need; a pattern that needs the
// whole body has it held, up to AHeldLimit bytes (ECliBodyTooLarge past
// it; 0: no limit).
class TMatchSink : public TSinkStream {
 public:
  TMatchSink(std::string_view APattern, TMatchStream::TOnMatch AOnMatch, int64_t AHeldLimit)
      : FStream(APattern, std::move(AOnMatch)), FHeldLimit(AHeldLimit) {}

  void Finish() override { FStream.Finish(); }
  const TMatchStream& Stream() const { return FStream; }

 protected:
  void Deliver(std::string_view AData) override;

 private:
  TMatchStream FStream;
  int64_t FHeldLimit;
};
