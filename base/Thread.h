// TThread: a thread object whose Execute runs in its own thread.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "base/Persistent.h"

// C++ builds a derived object after the base constructor returns, so a
// thread started by this constructor could run Execute on an unfinished
// object. CreateSuspended must therefore be true (false raises
// EAssertionFailed); the derived class calls Start as the last step of its
// own constructor, or its user calls it later. The destructor asks the
// thread to terminate and waits for it, so no thread outlives its object.
// An exception leaving Execute is kept in FatalException text and ends the
// thread.
class TThread : public TObject {
 public:
  explicit TThread(bool CreateSuspended);
  ~TThread() override;
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  void Start();
  // Sets the Terminated flag; Execute is expected to look at it.
  void Terminate() { FTerminated = true; }
  bool Terminated() const { return FTerminated; }
  // True once Execute has returned (or raised).
  bool Finished() const { return FFinished; }
  // Waits until Execute has returned.
  void WaitFor();
  const std::string& FatalException() const { return FFatalException; }

 protected:
  virtual void Execute() = 0;
  // Derived destructors must call this first, so that Execute never runs on
  // a half-destroyed object.
  void StopAndWait();

 private:
  void Run();
  std::thread FThread;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  bool FStarted = false;
  std::mutex FJoinLock;
  std::string FFatalException;
};
