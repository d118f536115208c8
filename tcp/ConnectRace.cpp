// The connect race over several addresses (see ConnectRace.h).

#include "tcp/ConnectRace.h"

#include <algorithm>

#include "stack/IdSocketList.h"

// Addresses past MaxAttempts are dropped here and never tried.
TConnectRace::TConnectRace(std::vector<TIdAddress> AAddresses, TOpenAttempt AOpen)
    : FAddresses(std::move(AAddresses)), FOpen(std::move(AOpen)) {
  if (FAddresses.size() > MaxAttempts) FAddresses.resize(MaxAttempts);
}

std::unique_ptr<TIdSocketHandle> TConnectRace::Run(int ATimeout, int ASliceMs) {
  if (FAddresses.empty()) GlobalStack->RaiseSocketFailure(WSAHOST_NOT_FOUND);
  FStart = TClock::now();
  FNextAttempt = FStart;
  for (;;) {
    // The deadline is checked on every turn, before any new attempt or wait.
    const bool timeLeft =
        ATimeout == WaitForever || TClock::now() - FStart < std::chrono::milliseconds(ATimeout);
    if (!timeLeft) {
      FPending.clear();
      return nullptr;
    }
    const bool more = FNext < FAddresses.size();
    // A failed attempt does not hold up the next one (RFC 8305 5).
    if (more && (FPending.empty() || TClock::now() >= FNextAttempt)) {
      if (std::unique_ptr<TIdSocketHandle> winner = StartNext()) {
        FPending.clear();
        return winner;
      }
      continue;
    }
    // Nothing is pending and no address is left, so every attempt has failed and the last failure
    // is raised again.
    if (FPending.empty()) std::rethrow_exception(FLastFailure);
    if (std::unique_ptr<TIdSocketHandle> winner = CollectReady(NextWait(ATimeout, ASliceMs))) {
      FPending.clear();
      return winner;
    }
  }
}

std::unique_ptr<TIdSocketHandle> TConnectRace::StartNext() {
  const TIdAddress& address = FAddresses[FNext++];
  FNextAttempt = TClock::now() + std::chrono::milliseconds(AttemptDelayMs);
  if (OnAttempt) OnAttempt(address);
  try {
    std::unique_ptr<TIdSocketHandle> handle = FOpen(address);
    if (handle->StartConnectToPeer(FamilyOf(address.IPVersion))) return handle;
    FPending.push_back(std::move(handle));
  } catch (...) {
    FLastFailure = std::current_exception();
  }
  return nullptr;
}

int TConnectRace::NextWait(int ATimeout, int ASliceMs) const {
  using std::chrono::milliseconds;
  const TClock::time_point now = TClock::now();
  auto wait = milliseconds(ASliceMs);
  if (FNext < FAddresses.size()) {
    // The wait ends when the next attempt is due. It is rounded up, so that the wait does not wake
    // just before that time and spin. For example, with a 1000 ms slice and the next attempt in
    // 249.3 ms, the wait is 250 ms.
    wait = std::min(wait, std::chrono::ceil<milliseconds>(FNextAttempt - now));
  }
  if (ATimeout != WaitForever) {
    wait = std::min(wait, std::chrono::ceil<milliseconds>(FStart + milliseconds(ATimeout) - now));
  }
  // A passed attempt time or deadline gives a negative wait. It becomes 0, so the poll only checks
  // the sockets.
  return int(std::max<int64_t>(wait.count(), 0));
}

std::unique_ptr<TIdSocketHandle> TConnectRace::CollectReady(int AWaitMs) {
  std::unique_ptr<TIdSocketList> ready = TIdSocketList::CreateSocketList();
  for (const std::unique_ptr<TIdSocketHandle>& handle : FPending)
    ready->AddSocket(handle->SocketId());
  // A connect that ends, either way, makes its socket writable.
  const int count = GlobalStack->SelectSockets(nullptr, ready.get(), nullptr, AWaitMs);
  GlobalStack->CheckSocketResult(count);
  // A count of 0 means the wait ended with no connect finished.
  if (count == 0) {
    if (OnIdle) OnIdle();
    return nullptr;
  }
  for (int i = 0; i < ready->SocketCount(); ++i) {
    const TIdStackSocketHandle socket = ready->ItemAt(i);
    auto found = std::find_if(FPending.begin(), FPending.end(),
                              [&](const auto& handle) { return handle->SocketId() == socket; });
    // Only sockets still pending are checked.
    if (found == FPending.end()) continue;
    std::unique_ptr<TIdSocketHandle> handle = std::move(*found);
    FPending.erase(found);
    try {
      // A zero wait only asks how the connect ended; false keeps the handle pending at the end of
      // the list.
      if (handle->WaitConnectToPeer(0)) return handle;
      FPending.push_back(std::move(handle));
    } catch (...) {
      // The handle goes out of scope here, which closes its socket.
      FLastFailure = std::current_exception();
    }
  }
  return nullptr;
}
