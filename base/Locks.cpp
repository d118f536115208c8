#include "base/Locks.h"

// Readers share the lock; a writer waits until no reader and no other
// writer holds it. The writing thread's own nested writes and reads are
// counted apart so that it never waits for itself.

void TMultiReadExclusiveWriteSynchronizer::BeginRead() {
  std::unique_lock<std::mutex> lock(FMutex);
  if (FWriteDepth > 0 && FWriter == std::this_thread::get_id()) {
    ++FWriterReads;
    return;
  }
  FChanged.wait(lock, [this] { return FWriteDepth == 0; });
  ++FReaders;
}

void TMultiReadExclusiveWriteSynchronizer::EndRead() {
  std::lock_guard<std::mutex> lock(FMutex);
  if (FWriteDepth > 0 && FWriter == std::this_thread::get_id() && FWriterReads > 0) {
    --FWriterReads;
    return;
  }
  if (FReaders > 0 && --FReaders == 0) FChanged.notify_all();
}

void TMultiReadExclusiveWriteSynchronizer::BeginWrite() {
  std::unique_lock<std::mutex> lock(FMutex);
  std::thread::id self = std::this_thread::get_id();
  if (FWriteDepth > 0 && FWriter == self) {
    ++FWriteDepth;
    return;
  }
  FChanged.wait(lock, [this] { return FWriteDepth == 0 && FReaders == 0; });
  FWriter = self;
  FWriteDepth = 1;
}

void TMultiReadExclusiveWriteSynchronizer::EndWrite() {
  std::lock_guard<std::mutex> lock(FMutex);
  if (FWriteDepth == 0 || FWriter != std::this_thread::get_id()) return;
  if (--FWriteDepth > 0) return;
  // Reads the writer still holds become ordinary reads.
  FReaders += FWriterReads;
  FWriterReads = 0;
  FWriter = std::thread::id();
  FChanged.notify_all();
}
