/*
 * Blocks SIGPIPE on the calling thread for one scope, so a write to a closed peer fails with an
 * error instead of ending the process.
 */
#include "tls/IdSigPipeGuard.h"

#include <pthread.h>

#include <ctime>

namespace {

sigset_t PipeSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  return set;
}

bool PipePending() {
  sigset_t pending;
  sigemptyset(&pending);
  return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

}  // namespace

TIdSigPipeGuard::TIdSigPipeGuard() {
  FWasPending = PipePending();
  const sigset_t pipe = PipeSet();
  pthread_sigmask(SIG_BLOCK, &pipe, &FOldMask);
}

TIdSigPipeGuard::~TIdSigPipeGuard() {
  // Only a SIGPIPE that arrived inside the scope is consumed; one already pending beforehand stays
  // for the caller.
  if (!FWasPending && PipePending()) {
    const sigset_t pipe = PipeSet();
    const timespec noWait{0, 0};
    sigtimedwait(&pipe, nullptr, &noWait);
  }
  pthread_sigmask(SIG_SETMASK, &FOldMask, nullptr);
}
