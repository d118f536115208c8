/*
 * Tests TThread and the two locks. Subclasses are created suspended, started by Start and stopped
 * with StopAndWait in their own destructors. The tests check WaitFor, Finished, Terminated and the
 * text an exception from Execute leaves behind. The locks are checked for re-entry by a writer or
 * owner, for a read that outlives its write, and for mutual exclusion under three threads.
 */
#include "base/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "base/Exception.h"
#include "base/Locks.h"

namespace {

class TCountingThread : public TThread {
 public:
  // TThread(true) creates the thread suspended. Start runs only after FLoop is set, so Execute
  // never reads it unset.
  explicit TCountingThread(bool loopUntilTerminated) : TThread(true), FLoop(loopUntilTerminated) {
    Start();
  }
  // Stops and joins here, while FRuns and FLoop still exist for Execute to use.
  ~TCountingThread() override { StopAndWait(); }
  std::atomic<int> FRuns{0};

 protected:
  // Runs once, or when looping, checks Terminated after each 1 ms pass.
  void Execute() override {
    do {
      ++FRuns;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (FLoop && !Terminated());
  }

 private:
  bool FLoop;
};

class TFailingThread : public TThread {
 public:
  TFailingThread() : TThread(true) {}
  ~TFailingThread() override { StopAndWait(); }

 protected:
  void Execute() override { throw std::runtime_error("boom"); }
};

TEST(ThreadTest, RunsExecuteAndFinishes) {
  TCountingThread thread(false);
  thread.WaitFor();
  EXPECT_TRUE(thread.Finished());
  EXPECT_EQ(thread.FRuns, 1);
  // An Execute that returns normally leaves FatalException empty.
  EXPECT_EQ(thread.FatalException(), "");
}

TEST(ThreadTest, DestructorTerminatesAndJoins) {
  auto thread = std::make_unique<TCountingThread>(true);
  // Waits until Execute has started, so the destructor must end a loop that is running.
  while (thread->FRuns == 0)
    std::this_thread::yield();
  thread.reset();  // returns only once the loop saw Terminated
}

TEST(ThreadTest, ExceptionIsKept) {
  TFailingThread thread;
  // A thread created suspended is not Finished before Start.
  EXPECT_FALSE(thread.Finished());
  thread.Start();
  thread.WaitFor();
  EXPECT_TRUE(thread.Finished());
  // The exception's message is kept as text.
  EXPECT_EQ(thread.FatalException(), "boom");
}

class TEagerThread : public TThread {
 public:
  // TThread(false) would start the thread inside the base constructor, before the subclass exists.
  TEagerThread() : TThread(false) {}

 protected:
  void Execute() override {}
};

TEST(ThreadTest, StartingInTheBaseConstructorIsRefused) {
  EXPECT_THROW(TEagerThread(), EAssertionFailed);
}

TEST(LocksTest, WriterMayReadAndWriteAgain) {
  TMultiReadExclusiveWriteSynchronizer lock;
  // The write lock is re-entrant, and its holder may also read. Each Begin needs its End.
  lock.BeginWrite();
  lock.BeginWrite();
  lock.BeginRead();
  lock.EndRead();
  lock.EndWrite();
  lock.EndWrite();
  lock.BeginRead();
  lock.BeginRead();
  lock.EndRead();
  lock.EndRead();
  lock.BeginWrite();
  lock.EndWrite();
}

TEST(LocksTest, ReadHeldAcrossEndWriteBecomesAnOrdinaryRead) {
  TMultiReadExclusiveWriteSynchronizer lock;
  // A read taken while writing stays held after EndWrite. The other thread's BeginWrite must block
  // until EndRead, and the 20 ms sleep gives it time to try.
  lock.BeginWrite();
  lock.BeginRead();
  lock.EndWrite();
  std::atomic<bool> wrote{false};
  std::thread writer([&] {
    lock.BeginWrite();
    wrote = true;
    lock.EndWrite();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(wrote);
  lock.EndRead();
  writer.join();
  EXPECT_TRUE(wrote);
}

TEST(LocksTest, WritersExcludeEachOtherAndReaders) {
  TMultiReadExclusiveWriteSynchronizer lock;
  int shared = 0;
  std::atomic<bool> torn{false};
  auto work = [&] {
    for (int i = 0; i < 2000; ++i) {
      lock.BeginWrite();
      // The increment runs under the write lock. The read section checks that no write happens
      // between two reads separated by a yield.
      int before = shared;
      shared = before + 1;
      lock.EndWrite();
      lock.BeginRead();
      int a = shared;
      std::this_thread::yield();
      if (shared != a) torn = true;
      lock.EndRead();
    }
  };
  std::thread t1(work), t2(work), t3(work);
  t1.join();
  t2.join();
  t3.join();
  // Three threads times 2000 increments gives 6000 only if no increment was lost.
  EXPECT_EQ(shared, 6000);
  EXPECT_FALSE(torn);
}

TEST(LocksTest, CriticalSectionIsReentrant) {
  TCriticalSection section;
  section.Enter();
  // The owner's TryEnter succeeds, so two Leave calls are needed.
  EXPECT_TRUE(section.TryEnter());
  section.Leave();
  section.Leave();
  // std::lock_guard needs lock and unlock members, so TCriticalSection has to provide both.
  std::lock_guard<TCriticalSection> guard(section);
}

}  // namespace
