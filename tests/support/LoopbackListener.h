// LoopbackListener: a listening TCP socket on 127.0.0.1 (or ::1) at a port
// the kernel picks (or a given one). It accepts nothing itself; the test or peer that owns it
// does, or lets connects wait in the backlog.
#pragma once

#include <string>

class LoopbackListener {
 public:
  // AAddress: "127.0.0.1" or "::1" (an IPv6-only socket). Raises
  // std::runtime_error when the socket cannot listen.
  explicit LoopbackListener(int ABacklog = 16, const std::string& AAddress = "127.0.0.1",
                            int APort = 0);
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int Fd() const { return FFd; }
  int Port() const { return FPort; }

 private:
  int FFd = -1;
  int FPort = 0;
};
