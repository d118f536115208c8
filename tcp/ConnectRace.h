// TConnectRace: connecting to a host with several addresses, as Happy
// Eyeballs version 2 (RFC 8305) does it.
//
// The attempts start one after another, a new one every AttemptDelayMs
// while the earlier ones are still pending (at once when the last pending
// one fails); the first that connects wins and every other socket is
// closed. All of it runs in the caller's thread: the connects are
// non-blocking and waited on together with one poll. The I/O handler
// (IdIOHandlerSocket.cpp) orders the addresses and prepares each socket.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "stack/IdStack.h"
#include "tcp/IdSocketHandle.h"

class TConnectRace {
 public:
  // RFC 8305 5: the recommended Connection Attempt Delay.
  static constexpr int AttemptDelayMs = 250;
  // The most addresses raced; a longer answer of the resolver is cut, which
  // also keeps the pending sockets within one socket list.
  static constexpr size_t MaxAttempts = 64;

  // Opens, binds and addresses (AssignPeer) a handle for one address; the
  // race starts its connect. May raise: that attempt has then failed.
  using TOpenAttempt = std::function<std::unique_ptr<TIdSocketHandle>(const TIdAddress& AAddress)>;

  TConnectRace(std::vector<TIdAddress> AAddresses, TOpenAttempt AOpen);

  // Told of each attempt as it starts.
  std::function<void(const TIdAddress& AAddress)> OnAttempt;
  // Called after each wait that ended without a result.
  std::function<void()> OnIdle;

  // The connected handle of the first attempt that succeeds. ATimeout (ms;
  // WaitForever: no limit) bounds the whole race: when it passes, every
  // socket is closed and the result is null. When every attempt fails, the
  // failure of the last one is raised. No wait is longer than ASliceMs.
  std::unique_ptr<TIdSocketHandle> Run(int ATimeout, int ASliceMs);

 private:
  using TClock = std::chrono::steady_clock;

  // Starts the next address's attempt; returns its handle when it connected
  // at once.
  std::unique_ptr<TIdSocketHandle> StartNext();
  // Waits up to AWaitMs for pending connects to end, then checks each that
  // did: returns the first that connected; the failed ones are closed.
  std::unique_ptr<TIdSocketHandle> CollectReady(int AWaitMs);
  // How long to wait now: up to the next attempt, the deadline and a slice.
  int NextWait(int ATimeout, int ASliceMs) const;

  std::vector<TIdAddress> FAddresses;
  TOpenAttempt FOpen;
  size_t FNext = 0;
  std::vector<std::unique_ptr<TIdSocketHandle>> FPending;
  std::exception_ptr FLastFailure;
  TClock::time_point FStart;
  TClock::time_point FNextAttempt;
};
