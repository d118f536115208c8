// Locks: a re-entrant critical section and a multi-reader/single-writer
// lock.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/Persistent.h"

// Re-entrant: the owning thread may Enter again; each Enter needs a Leave.
class TCriticalSection : public TObject {
 public:
  void Enter() { FMutex.lock(); }
  void Leave() { FMutex.unlock(); }
  bool TryEnter() { return FMutex.try_lock(); }
  // BasicLockable, for std::lock_guard.
  void lock() { Enter(); }
  void unlock() { Leave(); }

 private:
  std::recursive_mutex FMutex;
};

// Many readers or one writer. The writing thread may take the write lock
// again and may also take read locks while it writes. A reader must not
// ask for the write lock (that would deadlock with another reader doing
// the same).
class TMultiReadExclusiveWriteSynchronizer : public TObject {
 public:
  void BeginRead();
  void EndRead();
  void BeginWrite();
  void EndWrite();

 private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  int FReaders = 0;
  int FWriteDepth = 0;
  int FWriterReads = 0;
  std::thread::id FWriter;
};
