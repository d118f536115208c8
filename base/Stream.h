// Streams: the abstract TStream and the memory, string and file streams.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/Exception.h"
#include "base/Persistent.h"

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

// The stream errors with a fixed text: each class holds its text, so that
// every stream raises it alike.
class EStreamReadError : public EStreamError {
 public:
  EStreamReadError() : EStreamError("Stream read error") {}
};
class EStreamWriteError : public EStreamError {
 public:
  EStreamWriteError() : EStreamError("Stream write error") {}
};
class EStreamSeekError : public EStreamError {
 public:
  EStreamSeekError() : EStreamError("Stream seek error") {}
};
class EStreamSizeError : public EStreamError {
 public:
  EStreamSizeError() : EStreamError("Stream size cannot be changed") {}
};

// A sequence of bytes with a current position. Read and Write move the
// position by what they transferred and return that count (0 at the end).
class TStream : public TObject {
 public:
  virtual int64_t Read(void* ABuffer, int64_t ACount) = 0;
  virtual int64_t Write(const void* ABuffer, int64_t ACount) = 0;
  virtual int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) = 0;

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t APos) { Seek(APos, soBeginning); }
  virtual int64_t Size();
  // Streams that cannot change size raise EStreamError.
  virtual void SetSize(int64_t ANewSize);

  // Whole transfers: raise EStreamError ("Stream read error", "Stream write
  // error") when fewer bytes move.
  void ReadBuffer(void* ABuffer, int64_t ACount);
  void WriteBuffer(const void* ABuffer, int64_t ACount);
  void WriteString(std::string_view S) { WriteBuffer(S.data(), int64_t(S.size())); }
  // Copies ACount bytes from ASource's position; ACount 0 copies the whole
  // source from its start. Returns the count copied.
  int64_t CopyFrom(TStream& ASource, int64_t ACount);
};

// A stream over a block of memory that it does not own (SetPointer). Reads
// and seeks only; writing returns 0.
class TCustomMemoryStream : public TStream {
 public:
  int64_t Read(void* ABuffer, int64_t ACount) override;
  int64_t Write(const void* ABuffer, int64_t ACount) override;
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
  int64_t Size() override { return FSize; }

  char* Memory() const { return FMemory; }
  void SaveToStream(TStream& AStream);

 protected:
  void SetPointer(char* APtr, int64_t ASize);
  int64_t FPosition = 0;

 private:
  char* FMemory = nullptr;
  int64_t FSize = 0;
};

// A growable block of bytes it owns. Writing past the end grows it;
// positions beyond the end are allowed (a later write fills the gap with
// zeros). Capacity grows geometrically.
class TMemoryStream : public TCustomMemoryStream {
 public:
  TMemoryStream() = default;
  ~TMemoryStream() override;
  TMemoryStream(const TMemoryStream&) = delete;
  TMemoryStream& operator=(const TMemoryStream&) = delete;

  int64_t Write(const void* ABuffer, int64_t ACount) override;
  void SetSize(int64_t ANewSize) override;
  void Clear();
  void LoadFromStream(TStream& AStream);
  int64_t Capacity() const { return FCapacity; }
  void SetCapacity(int64_t ANewCapacity);

 private:
  int64_t FCapacity = 0;
};

// A stream whose bytes are a std::string.
class TStringStream : public TStream {
 public:
  explicit TStringStream(std::string AData = {}) : FData(std::move(AData)) {}
  int64_t Read(void* ABuffer, int64_t ACount) override;
  int64_t Write(const void* ABuffer, int64_t ACount) override;
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
  int64_t Size() override { return int64_t(FData.size()); }
  void SetSize(int64_t ANewSize) override;

  const std::string& DataString() const { return FData; }
  // Hands the bytes over without a copy and leaves the stream empty.
  std::string TakeDataString();

 private:
  std::string FData;
  int64_t FPosition = 0;
};

// A stream that discards what is written and reads nothing.
class TNullStream : public TStream {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t ACount) override;
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
  int64_t Size() override { return FSize; }
  void SetSize(int64_t ANewSize) override { FSize = ANewSize; }

 private:
  int64_t FSize = 0;
  int64_t FPosition = 0;
};

enum TFileMode { fmCreate, fmOpenRead, fmOpenWrite, fmOpenReadWrite };

// A file on disk. Opening failures raise EStreamError ("Cannot open file
// \"%s\". %s" with the system's text for the error, or "Cannot create file
// \"%s\". %s" for fmCreate).
class TFileStream : public TStream {
 public:
  TFileStream(const std::string& AFileName, TFileMode AMode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* ABuffer, int64_t ACount) override;
  int64_t Write(const void* ABuffer, int64_t ACount) override;
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
  void SetSize(int64_t ANewSize) override;
  const std::string& FileName() const { return FFileName; }

 private:
  int FHandle = -1;
  std::string FFileName;
};
