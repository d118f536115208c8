/*
 * Both classes are memory streams over one owned block, of which FCapacity bytes are allocated and
 * FPhysicalSize are in use. Reserve swaps in a larger block and re-points the stream at it, and
 * SetPhysicalSize keeps the stream's size and position within that block. TIdSimpleBuffer takes
 * bytes off the front by moving the rest down. TIdManagedBuffer instead advances FReadOffset and
 * shifts Seek, Size and SetSize by it, so callers see only unread bytes; the consumed front is
 * moved out only past PackThreshold, or dropped at once when everything is read.
 */
#include "tcp/IdBuffers.h"

#include <algorithm>
#include <cstring>

// ---- TIdSimpleBuffer

void TIdSimpleBuffer::Reserve(int64_t ACapacity) {
  // Capacity only grows; a smaller request leaves the block as it is.
  if (ACapacity <= FCapacity) return;
  // Value-initialised, so that a later SetSize that grows the buffer never
  // exposes uninitialised memory.
  auto block = std::make_unique<char[]>(size_t(ACapacity));
  if (FPhysicalSize > 0) std::memcpy(block.get(), FBlock.get(), size_t(FPhysicalSize));
  FBlock = std::move(block);
  FCapacity = ACapacity;
  // The stream's base must follow the new block, because the old one is freed when FBlock is
  // replaced.
  SetPointer(FBlock.get(), FPhysicalSize);
}

void TIdSimpleBuffer::SetPhysicalSize(int64_t ASize) {
  FPhysicalSize = ASize;
  SetPointer(FBlock.get(), ASize);
  // Keeps the position within the data after a shrink.
  if (FPosition > ASize) FPosition = ASize;
}

int64_t TIdSimpleBuffer::Write(const void* ABuffer, int64_t ACount) {
  if (FPosition < 0 || ACount <= 0) return 0;
  int64_t end = FPosition + ACount;
  // Growth takes the largest of the needed end, one and a half times the capacity, and 4096. For
  // example, at capacity 8192, 100 bytes written at position 8150 need 8250, so 12288 is reserved.
  if (end > FCapacity) Reserve(std::max({end, FCapacity + FCapacity / 2, int64_t(4096)}));
  // A position past the end leaves a gap, which is zeroed before the new bytes follow it.
  if (FPosition > FPhysicalSize) {
    std::memset(FBlock.get() + FPhysicalSize, 0, size_t(FPosition - FPhysicalSize));
  }
  std::memcpy(FBlock.get() + FPosition, ABuffer, size_t(ACount));
  if (end > FPhysicalSize) SetPhysicalSize(end);
  FPosition = end;
  return ACount;
}

void TIdSimpleBuffer::SetSize(int64_t ANewSize) {
  if (ANewSize < 0) throw EStreamSizeError();
  Reserve(ANewSize);
  SetPhysicalSize(ANewSize);
}

void TIdSimpleBuffer::Append(const void* ABuffer, int64_t ACount) {
  FPosition = FPhysicalSize;
  Write(ABuffer, ACount);
}

char* TIdSimpleBuffer::AppendSpace(int64_t ACount) {
  int64_t end = FPhysicalSize + ACount;
  // Unlike Write, there is no 4096 floor, and the size stays unchanged until CommitAppend, whose
  // count must not pass ACount.
  if (end > FCapacity) Reserve(std::max(end, FCapacity + FCapacity / 2));
  return FBlock.get() + FPhysicalSize;
}

void TIdSimpleBuffer::CommitAppend(int64_t ACount) {
  SetPhysicalSize(FPhysicalSize + ACount);
}

void TIdSimpleBuffer::CheckHeld(int64_t ACount) {
  // Size() is virtual, so for a TIdManagedBuffer this checks against unread bytes only.
  if (ACount < 0 || ACount > Size()) throw EIdNotEnoughDataInBuffer();
}

std::string TIdSimpleBuffer::ExtractText(int64_t ACount) {
  CheckHeld(ACount);
  std::string text(Memory(), size_t(ACount));
  RemoveBytes(ACount);
  return text;
}

void TIdSimpleBuffer::RemoveBytes(int64_t ACount) {
  CheckHeld(ACount);
  int64_t rest = FPhysicalSize - ACount;
  // The source and destination overlap, hence memmove.
  if (rest > 0) std::memmove(FBlock.get(), FBlock.get() + ACount, size_t(rest));
  FPosition = std::max<int64_t>(0, FPosition - ACount);
  SetPhysicalSize(rest);
  if (BytesRemovedHook) BytesRemovedHook(*this, ACount);
}

// ---- TIdManagedBuffer

int64_t TIdManagedBuffer::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  // An offset from the beginning is counted from the first unread byte. With FReadOffset 100,
  // Seek(10, soBeginning) seeks to 110 in the block and returns 110 - 100 = 10.
  if (AOrigin == soBeginning) AOffset += FReadOffset;
  return TIdSimpleBuffer::Seek(AOffset, AOrigin) - FReadOffset;
}

void TIdManagedBuffer::SetSize(int64_t ANewSize) {
  if (ANewSize < 0) throw EStreamSizeError();
  TIdSimpleBuffer::SetSize(FReadOffset + ANewSize);
}

std::string TIdManagedBuffer::ExtractText(int64_t ACount) {
  CheckHeld(ACount);
  // Memory() is the block's start, which still holds consumed bytes, so reading starts at
  // UnreadData().
  std::string text(UnreadData(), size_t(ACount));
  RemoveBytes(ACount);
  return text;
}

void TIdManagedBuffer::RemoveBytes(int64_t ACount) {
  if (ACount < 0 || ACount > UnreadCount()) {
    throw EIdNotEnoughDataInBuffer();
  }
  // Taking every unread byte resets the buffer without moving anything.
  if (ACount == UnreadCount()) {
    DiscardAll();
  } else {
    FReadOffset += ACount;
    // With the default threshold of 32768, the consumed front is moved out only once it reaches
    // 32768 bytes.
    if (FReadOffset >= PackThreshold) Compact();
  }
  if (BytesRemovedHook) BytesRemovedHook(*this, ACount);
}

void TIdManagedBuffer::Compact() {
  if (FReadOffset <= 0) return;
  int64_t unread = UnreadCount();
  char* block = Memory();
  if (unread > 0) std::memmove(block, block + FReadOffset, size_t(unread));
  FPosition = std::max<int64_t>(0, FPosition - FReadOffset);
  FReadOffset = 0;
  SetPhysicalSize(unread);
}

// The block is kept: the next receive reuses it.
void TIdManagedBuffer::DiscardAll() {
  FReadOffset = 0;
  FPosition = 0;
  SetPhysicalSize(0);
}
