// LoopbackListener: a listening TCP socket on 127.0.0.1 at a port the
// kernel picks. It accepts nothing itself; the test or peer that owns it
// does, or lets connects wait in the backlog.
#pragma once

class LoopbackListener {
 public:
  // Raises std::runtime_error when the socket cannot listen.
  explicit LoopbackListener(int ABacklog = 16);
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int Fd() const { return FFd; }
  int Port() const { return FPort; }

 private:
  int FFd = -1;
  int FPort = 0;
};
