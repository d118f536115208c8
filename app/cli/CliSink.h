// Where linkgrab-cli puts a body as the client reads it: streamed through
// to a file, pipe, device or stdout, or collected for the link scan.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Exception.h"
#include "base/Stream.h"

// A failure found by linkgrab-cli itself: a body that cannot be written or
// decoded as it arrives, a URL it will not fetch.
class ECliError : public Exception {
 public:
  using Exception::Exception;
};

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
  // The body has ended: raises when what was written is incomplete.
  virtual void Finish() {}

 protected:
  virtual void Deliver(std::string_view AData) = 0;

 private:
  int64_t FWritten = 0;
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

// Keeps the whole body in one string for the link scan, without ever
// holding it twice. When the length is announced, the string reserves it
// before the first byte arrives, so it is never copied to grow; reserving
// touches no memory, so a length that the peer announces and never sends
// costs address space only. A body of unknown length (chunked, until
// close, decoded) is kept in blocks of its own mapping instead; Take
// copies them into the string one by one and gives each back to the system
// as soon as it is copied.
class TCollectSink : public TSinkStream {
 public:
  using TLengthHint = std::function<int64_t()>;  // -1: not announced
  explicit TCollectSink(TLengthHint AHint = {}) : FHint(std::move(AHint)) {}
  ~TCollectSink() override;
  TCollectSink(const TCollectSink&) = delete;
  TCollectSink& operator=(const TCollectSink&) = delete;

  std::string Take();

 protected:
  void Deliver(std::string_view AData) override;

 private:
  struct TBlock {
    char* Data;
    size_t Used;
  };
  static constexpr size_t BlockSize = 1024 * 1024;

  void ReserveAnnounced();
  void AppendToBlocks(std::string_view AData);
  void ReleaseBlocks();

  TLengthHint FHint;
  bool FStarted = false;
  bool FDirect = false;  // the string was reserved: bytes go straight in
  std::string FBody;
  std::vector<TBlock> FBlocks;
};
