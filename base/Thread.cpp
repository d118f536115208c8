#include "base/Thread.h"

#include <exception>

#include "base/Assert.h"
#include "base/Exception.h"

TThread::TThread(bool CreateSuspended) {
  // C++ builds the derived object after this constructor returns, so a
  // thread started here could call Execute on an unfinished object.
  CheckAssert(CreateSuspended,
              "TThread must be created suspended and started with Start by the derived class",
              "Thread", __LINE__);
}

TThread::~TThread() {
  StopAndWait();
}

void TThread::Start() {
  std::lock_guard<std::mutex> lock(FJoinLock);
  if (FStarted) return;
  FStarted = true;
  FThread = std::thread(&TThread::Run, this);
}

void TThread::WaitFor() {
  std::lock_guard<std::mutex> lock(FJoinLock);
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

void TThread::StopAndWait() {
  Terminate();
  WaitFor();
}

void TThread::Run() {
  try {
    Execute();
  } catch (const std::exception& e) {
    FFatalException = e.what();
  } catch (...) {
    FFatalException = "Unknown exception";
  }
  FFinished = true;
}
