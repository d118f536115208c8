// TIdSigPipeGuard: keeps OpenSSL's socket writes from raising SIGPIPE.
#pragma once

#include <signal.h>

// OpenSSL writes to the socket with write(), which raises SIGPIPE when the
// peer has gone; the plain socket layer avoids that with MSG_NOSIGNAL. For
// the lifetime of a guard SIGPIPE is blocked in the calling thread; one that
// the guarded calls raised is taken off the pending set before the old mask
// returns, so the process never sees it. A SIGPIPE that was pending already
// is left alone.
class TIdSigPipeGuard {
 public:
  TIdSigPipeGuard();
  ~TIdSigPipeGuard();
  TIdSigPipeGuard(const TIdSigPipeGuard&) = delete;
  TIdSigPipeGuard& operator=(const TIdSigPipeGuard&) = delete;

 private:
  sigset_t FOldMask;
  bool FWasPending = false;
};
