/*
 * Implements the streams over memory, a std::string, nothing and a file descriptor. TStream builds
 * Size, the whole-transfer ReadBuffer and WriteBuffer, and CopyFrom on top of the Read, Write and
 * Seek that each subclass provides. The in-memory streams share SeekTarget for overflow-checked
 * positions and ReadableCount for clamped reads. TMemoryStream owns a realloc'd block that it
 * hands to its base through SetPointer, with FCapacity kept at or above the size. TFileStream
 * retries interrupted system calls and turns failures into stream errors.
 */
#include "base/Stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "base/Exception.h"
#include "base/Format.h"

namespace {

// The position a seek asks for, refusing results that overflow.
int64_t SeekTarget(int64_t AOffset, TSeekOrigin AOrigin, int64_t APosition, int64_t ASize) {
  // soBeginning counts from 0, soCurrent from APosition and soEnd from ASize, so offset -10 from
  // the end of a 100-byte block gives 90. A negative target is accepted, and the memory and string
  // streams then read and write nothing there.
  int64_t base = AOrigin == soBeginning ? 0 : (AOrigin == soCurrent ? APosition : ASize);
  int64_t target = 0;
  if (__builtin_add_overflow(base, AOffset, &target)) throw EStreamSeekError();
  return target;
}

// Bytes available to a read of ACount at APosition in a block of ASize.
int64_t ReadableCount(int64_t APosition, int64_t ASize, int64_t ACount) {
  // Nothing is readable at a negative position, at or past the end, or for a non-positive count.
  // Otherwise the count is clipped to the bytes left: position 90, size 100 and count 50 give 10.
  if (APosition < 0 || ACount <= 0 || APosition >= ASize) return 0;
  return std::min(ACount, ASize - APosition);
}

std::string SystemErrorText(int error) {
  char buffer[256];
  // The GNU strerror_r returns a pointer to the text, which may be buffer or a static string, so
  // its result is used rather than buffer.
  return strerror_r(error, buffer, sizeof buffer);
}

}  // namespace

// ---- TStream

int64_t TStream::Size() {
  int64_t position = Seek(0, soCurrent);
  int64_t size = Seek(0, soEnd);
  Seek(position, soBeginning);
  return size;
}

void TStream::SetSize(int64_t) {
  throw EStreamSizeError();
}

void TStream::ReadBuffer(void* ABuffer, int64_t ACount) {
  // A zero or negative count does nothing; a short read, such as one at the end of the stream,
  // raises.
  if (ACount > 0 && Read(ABuffer, ACount) != ACount) throw EStreamReadError();
}

void TStream::WriteBuffer(const void* ABuffer, int64_t ACount) {
  if (ACount > 0 && Write(ABuffer, ACount) != ACount) throw EStreamWriteError();
}

int64_t TStream::CopyFrom(TStream& ASource, int64_t ACount) {
  if (ACount == 0) {
    // A count of 0 rewinds the source and copies its full size, so an empty source copies nothing
    // and returns 0.
    ASource.SetPosition(0);
    ACount = ASource.Size();
  }
  if (ACount <= 0) return 0;
  // A memory source is written straight from its block (unless it is this
  // stream, whose block may move while it grows).
  auto memory = dynamic_cast<TCustomMemoryStream*>(&ASource);
  if (memory != nullptr && &ASource != this) {
    int64_t position = memory->Position();
    // The whole count must be present from the source's position, or a read error is raised before
    // anything is written.
    if (ReadableCount(position, memory->Size(), ACount) != ACount) {
      throw EStreamReadError();
    }
    WriteBuffer(memory->Memory() + position, ACount);
    memory->Seek(ACount, soCurrent);
    return ACount;
  }
  constexpr int64_t kChunk = 64 * 1024;
  // The buffer is at most 64 KiB, or smaller for short copies. The first short chunk raises, after
  // the earlier chunks have already been written.
  std::unique_ptr<char[]> buffer(new char[size_t(std::min(ACount, kChunk))]);
  for (int64_t left = ACount; left > 0;) {
    int64_t n = std::min(left, kChunk);
    ASource.ReadBuffer(buffer.get(), n);
    WriteBuffer(buffer.get(), n);
    left -= n;
  }
  return ACount;
}

// ---- TCustomMemoryStream

int64_t TCustomMemoryStream::Read(void* ABuffer, int64_t ACount) {
  int64_t n = ReadableCount(FPosition, FSize, ACount);
  if (n == 0) return 0;
  std::memcpy(ABuffer, FMemory + FPosition, size_t(n));
  FPosition += n;
  return n;
}

// Returning 0 refuses the write, and WriteBuffer turns that into a write error.
int64_t TCustomMemoryStream::Write(const void*, int64_t) {
  return 0;
}

int64_t TCustomMemoryStream::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  FPosition = SeekTarget(AOffset, AOrigin, FPosition, FSize);
  return FPosition;
}

void TCustomMemoryStream::SaveToStream(TStream& AStream) {
  if (FSize != 0) AStream.WriteBuffer(FMemory, FSize);
}

void TCustomMemoryStream::SetPointer(char* APtr, int64_t ASize) {
  FMemory = APtr;
  FSize = ASize;
}

// ---- TMemoryStream

TMemoryStream::~TMemoryStream() {
  std::free(Memory());
}

int64_t TMemoryStream::Write(const void* ABuffer, int64_t ACount) {
  // Negative positions, non-positive counts and ends that overflow int64 all write nothing.
  if (FPosition < 0 || ACount <= 0) return 0;
  int64_t end = 0;
  if (__builtin_add_overflow(FPosition, ACount, &end)) return 0;
  int64_t oldSize = Size();
  if (end > FCapacity) {
    // Grow by half again so that a body arriving in small pieces costs
    // amortised constant time per byte; realloc moves large blocks by
    // remapping pages rather than copying them.
    int64_t grown = FCapacity + FCapacity / 2;
    // The new capacity is at least 4096 and at least end. With capacity 8192 and end 9000, grown
    // is 12288, and that is allocated.
    SetCapacity(std::max(end, std::max<int64_t>(grown, 4096)));
  }
  // A position past the old size leaves a gap that is zeroed: with size 10 and position 16, bytes
  // 10..15 are cleared before the copy.
  if (FPosition > oldSize) std::memset(Memory() + oldSize, 0, size_t(FPosition - oldSize));
  std::memcpy(Memory() + FPosition, ABuffer, size_t(ACount));
  if (end > oldSize) SetPointer(Memory(), end);
  FPosition = end;
  return ACount;
}

void TMemoryStream::SetSize(int64_t ANewSize) {
  if (ANewSize < 0) throw EStreamSizeError();
  int64_t oldSize = Size();
  if (ANewSize > FCapacity) SetCapacity(ANewSize);
  if (ANewSize > oldSize) std::memset(Memory() + oldSize, 0, size_t(ANewSize - oldSize));
  SetPointer(Memory(), ANewSize);
  if (FPosition > ANewSize) FPosition = ANewSize;
}

void TMemoryStream::Clear() {
  FPosition = 0;
  SetPointer(Memory(), 0);
  // The size goes to 0 first so that SetCapacity, which never drops below the size, frees the
  // block.
  SetCapacity(0);
}

void TMemoryStream::LoadFromStream(TStream& AStream) {
  AStream.SetPosition(0);
  int64_t count = AStream.Size();
  SetSize(count);
  if (count != 0) AStream.ReadBuffer(Memory(), count);
}

// The capacity never drops below the size.
void TMemoryStream::SetCapacity(int64_t ANewCapacity) {
  // A request below the size is raised to the size. A request of 0 frees the block, and any other
  // request reallocates it with the contents up to the size kept.
  ANewCapacity = std::max(ANewCapacity, Size());
  if (ANewCapacity == FCapacity) return;
  if (ANewCapacity == 0) {
    std::free(Memory());
    SetPointer(nullptr, 0);
    FCapacity = 0;
    return;
  }
  void* block = std::realloc(Memory(), size_t(ANewCapacity));
  // realloc leaves the old block in place when it fails, so the stream is still intact when
  // bad_alloc is raised.
  if (block == nullptr) throw std::bad_alloc();
  SetPointer(static_cast<char*>(block), Size());
  FCapacity = ANewCapacity;
}

// ---- TStringStream

int64_t TStringStream::Read(void* ABuffer, int64_t ACount) {
  int64_t n = ReadableCount(FPosition, int64_t(FData.size()), ACount);
  if (n == 0) return 0;
  std::memcpy(ABuffer, FData.data() + FPosition, size_t(n));
  FPosition += n;
  return n;
}

int64_t TStringStream::Write(const void* ABuffer, int64_t ACount) {
  if (FPosition < 0 || ACount <= 0) return 0;
  int64_t end = 0;
  if (__builtin_add_overflow(FPosition, ACount, &end)) return 0;
  if (end > int64_t(FData.size())) FData.resize(size_t(end));
  std::memcpy(FData.data() + FPosition, ABuffer, size_t(ACount));
  FPosition = end;
  return ACount;
}

int64_t TStringStream::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  FPosition = SeekTarget(AOffset, AOrigin, FPosition, int64_t(FData.size()));
  return FPosition;
}

void TStringStream::SetSize(int64_t ANewSize) {
  if (ANewSize < 0) throw EStreamSizeError();
  FData.resize(size_t(ANewSize));
  if (FPosition > ANewSize) FPosition = ANewSize;
}

std::string TStringStream::TakeDataString() {
  // A moved-from string is valid but unspecified, so clear makes the stream certainly empty.
  std::string data = std::move(FData);
  FData.clear();
  FPosition = 0;
  return data;
}

// ---- TNullStream

int64_t TNullStream::Write(const void*, int64_t ACount) {
  if (ACount <= 0) return 0;
  int64_t end = 0;
  if (__builtin_add_overflow(FPosition, ACount, &end)) return 0;
  FPosition = end;
  FSize = std::max(FSize, FPosition);
  return ACount;
}

int64_t TNullStream::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  FPosition = SeekTarget(AOffset, AOrigin, FPosition, FSize);
  return FPosition;
}

// ---- TFileStream

TFileStream::TFileStream(const std::string& AFileName, TFileMode AMode) : FFileName(AFileName) {
  int flags = O_CLOEXEC;
  switch (AMode) {
    case fmCreate:
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      break;
    case fmOpenRead:
      flags |= O_RDONLY;
      break;
    case fmOpenWrite:
      flags |= O_WRONLY;
      break;
    case fmOpenReadWrite:
      flags |= O_RDWR;
      break;
  }
  FHandle = ::open(AFileName.c_str(), flags, 0666);
  if (FHandle < 0) {
    const char* pattern =
        AMode == fmCreate ? "Cannot create file \"%s\". %s" : "Cannot open file \"%s\". %s";
    throw EStreamError(Format(pattern, AFileName, SystemErrorText(errno)));
  }
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

int64_t TFileStream::Read(void* ABuffer, int64_t ACount) {
  int64_t done = 0;
  auto* out = static_cast<char*>(ABuffer);
  while (done < ACount) {
    // read may return fewer bytes than asked. The loop goes on until it has the full count,
    // reaches end of file (0) or hits an error other than EINTR, and it returns what arrived.
    ssize_t n = ::read(FHandle, out + done, size_t(ACount - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Write(const void* ABuffer, int64_t ACount) {
  int64_t done = 0;
  auto* in = static_cast<const char*>(ABuffer);
  while (done < ACount) {
    ssize_t n = ::write(FHandle, in + done, size_t(ACount - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  int whence = AOrigin == soBeginning ? SEEK_SET : (AOrigin == soCurrent ? SEEK_CUR : SEEK_END);
  off_t result = ::lseek(FHandle, off_t(AOffset), whence);
  // lseek fails for a negative result or for a descriptor that cannot seek, such as a pipe.
  if (result < 0) throw EStreamSeekError();
  return int64_t(result);
}

void TFileStream::SetSize(int64_t ANewSize) {
  if (ANewSize < 0 || ::ftruncate(FHandle, off_t(ANewSize)) != 0) {
    throw EStreamSizeError();
  }
  // ftruncate leaves the file offset alone, so a position past the new end is moved back to it.
  if (Position() > ANewSize) SetPosition(ANewSize);
}
