// TIdSimpleBuffer and TIdManagedBuffer: the two memory buffers a
// connection reads and writes through.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/Stream.h"
#include "util/IdException.h"

class EIdTCPConnectionError : public EIdException {
 public:
  using EIdException::EIdException;
};
class EIdNotEnoughDataInBuffer : public EIdTCPConnectionError {
 public:
  using EIdTCPConnectionError::EIdTCPConnectionError;
  EIdNotEnoughDataInBuffer() : EIdTCPConnectionError("Not enough data in buffer.") {}
};

// A growable block of bytes with a position (a memory stream that owns its
// block). ExtractText and RemoveBytes take bytes off its front.
class TIdSimpleBuffer : public TCustomMemoryStream {
 public:
  TIdSimpleBuffer() = default;
  ~TIdSimpleBuffer() override = default;
  TIdSimpleBuffer(const TIdSimpleBuffer&) = delete;
  TIdSimpleBuffer& operator=(const TIdSimpleBuffer&) = delete;

  int64_t Write(const void* ABuffer, int64_t ACount) override;
  void SetSize(int64_t ANewSize) override;

  // Called at the end of every RemoveBytes with the count removed.
  std::function<void(TIdSimpleBuffer& ABuffer, int64_t ACount)> BytesRemovedHook;

  // The first ACount bytes as text, then removed. Both raise
  // EIdNotEnoughDataInBuffer when fewer bytes are held.
  virtual std::string ExtractText(int64_t ACount);
  virtual void RemoveBytes(int64_t ACount);

  // Appends at the end, whatever the position.
  void Append(const void* ABuffer, int64_t ACount);
  // Room for ACount more bytes at the end, to be filled in place; then
  // CommitAppend adds the bytes actually written to the buffer.
  char* AppendSpace(int64_t ACount);
  void CommitAppend(int64_t ACount);

 protected:
  void CheckHeld(int64_t ACount);
  // Room for ACapacity bytes from the block's physical start.
  void Reserve(int64_t ACapacity);
  int64_t PhysicalSize() const { return FPhysicalSize; }
  void SetPhysicalSize(int64_t ASize);

 private:
  std::unique_ptr<char[]> FBlock;
  int64_t FCapacity = 0;
  int64_t FPhysicalSize = 0;
};

// The connection's input buffer. Consumed bytes stay at the front of the
// block until PackThreshold of them have piled up, so that taking a line
// costs no move of the rest. Positions and the size count unread bytes
// only: position 0 is the first unread byte.
class TIdManagedBuffer : public TIdSimpleBuffer {
 public:
  TIdManagedBuffer() = default;

  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
  int64_t Size() override { return PhysicalSize() - FReadOffset; }
  void SetSize(int64_t ANewSize) override;

  std::string ExtractText(int64_t ACount) override;
  void RemoveBytes(int64_t ACount) override;

  // The first unread byte.
  const char* UnreadData() const { return Memory() + FReadOffset; }
  int64_t UnreadCount() const { return PhysicalSize() - FReadOffset; }
  // Moves the unread bytes to the front of the block.
  void Compact();
  // Empties the buffer without calling the hook.
  void DiscardAll();

  int64_t ReadOffset() const { return FReadOffset; }
  int64_t PackThreshold = 32768;

 private:
  int64_t FReadOffset = 0;
};
