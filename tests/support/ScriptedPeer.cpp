/*
 * Plays a list of steps against TCP clients on a thread of its own. The constructor starts Run,
 * which accepts one connection and hands each step to RunStep until one fails. Reads go through
 * ReadSome and sends through SendAll; both wait in WaitFor, which polls in short slices so that
 * FStop, set by the destructor, ends any step within one slice. FReceived, FError and FDone are
 * shared with the test thread under FLock, and FDoneChanged wakes WaitDone when the script ends.
 */
#include "tests/support/ScriptedPeer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {

// Waits are cut into slices so that the destructor can stop a running
// script without waiting for a step's whole time limit.
constexpr int kSliceMs = 20;

// Milliseconds on the monotonic clock, used only to compute deadlines and the time left before
// them.
int NowMs() {
  using namespace std::chrono;
  return int(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

ScriptStep ReadBytes(int ACount) {
  return {ScriptStep::kReadBytes, {}, ACount, 0};
}
ScriptStep ReadUntil(std::string AText) {
  return {ScriptStep::kReadUntil, std::move(AText), 0, 0};
}
ScriptStep ReadUntilClosed() {
  return {ScriptStep::kReadUntilClosed, {}, 0, 0};
}
ScriptStep Send(std::string ABytes) {
  return {ScriptStep::kSend, std::move(ABytes), 0, 0};
}
ScriptStep SendPieces(std::string ABytes, int APieceSize, int APauseMs) {
  return {ScriptStep::kSend, std::move(ABytes), APieceSize, APauseMs};
}
ScriptStep Stall(int AMs) {
  return {ScriptStep::kStall, {}, 0, AMs};
}
ScriptStep Close() {
  return {ScriptStep::kClose, {}, 0, 0};
}
ScriptStep Reset() {
  return {ScriptStep::kReset, {}, 0, 0};
}
ScriptStep Accept() {
  return {ScriptStep::kAccept, {}, 0, 0};
}

ScriptedPeer::ScriptedPeer(std::vector<ScriptStep> AScript, int AStepTimeoutMs,
                           const std::string& AAddress)
    : FScript(std::move(AScript)), FStepTimeoutMs(AStepTimeoutMs), FListener(16, AAddress) {
  // Started in the body, after every member is built, so Run finds the script and the listening
  // socket ready.
  FThread = std::thread([this] { Run(); });
}

ScriptedPeer::~ScriptedPeer() {
  // Set before the join so that a step stuck in WaitFor returns within one slice rather than at
  // its time limit.
  FStop = true;
  FThread.join();
  CloseConnection(false);
}

bool ScriptedPeer::WaitDone(int AMs) {
  std::unique_lock<std::mutex> lock(FLock);
  return FDoneChanged.wait_for(lock, std::chrono::milliseconds(AMs), [this] { return FDone; });
}

bool ScriptedPeer::Succeeded(int AMs) {
  return WaitDone(AMs) && Error().empty();
}

std::string ScriptedPeer::Received() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FReceived;
}

std::string ScriptedPeer::Error() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FError;
}

void ScriptedPeer::Run() {
  bool ok = AcceptNext();
  for (size_t i = 0; ok && i < FScript.size(); ++i) {
    ok = RunStep(FScript[i]);
    if (!ok) {
      std::lock_guard<std::mutex> lock(FLock);
      // Fail stored the reason; this adds the index, giving for example "step 2: send failed".
      FError = "step " + std::to_string(i) + ": " + FError;
    }
  }
  CloseConnection(false);
  std::lock_guard<std::mutex> lock(FLock);
  FDone = true;
  FDoneChanged.notify_all();
}

void ScriptedPeer::Fail(std::string AWhy) {
  std::lock_guard<std::mutex> lock(FLock);
  // Keeps only the first reason, so a later failure cannot hide the one that stopped the script.
  if (FError.empty()) FError = std::move(AWhy);
}

void ScriptedPeer::AddReceived(const char* AData, size_t ACount) {
  std::lock_guard<std::mutex> lock(FLock);
  FReceived.append(AData, ACount);
}

bool ScriptedPeer::WaitFor(int AFd, short AEvents, int AMs) {
  int deadline = NowMs() + AMs;
  while (!FStop) {
    pollfd p{AFd, AEvents, 0};
    int left = deadline - NowMs();
    if (left <= 0) return false;
    // Never polls past the deadline: with 7 ms left the slice is 7, not 20. Because poll ignores a
    // negative descriptor, a call with -1 is a plain sleep that still watches FStop.
    int r = poll(&p, 1, left < kSliceMs ? left : kSliceMs);
    // poll can report hangup or error as well as the event asked for; the recv or send that
    // follows then fails, and the step fails with it.
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
  return false;
}

bool ScriptedPeer::AcceptNext() {
  CloseConnection(false);
  if (!WaitFor(FListener.Fd(), POLLIN, FStepTimeoutMs)) {
    Fail("no connection to accept");
    return false;
  }
  FConn = accept4(FListener.Fd(), nullptr, nullptr, SOCK_CLOEXEC);
  if (FConn < 0) {
    Fail("accept failed");
    return false;
  }
  ++FAccepted;
  return true;
}

// One receive of at most AMax bytes, appended to AInto. False on time-out,
// close or error (ADeadlineMs is absolute).
bool ScriptedPeer::ReadSome(std::string& AInto, int AMax, int& ADeadlineMs) {
  if (FConn < 0) return false;
  if (!WaitFor(FConn, POLLIN, ADeadlineMs - NowMs())) return false;
  char buf[65536];
  // Takes no more than AMax bytes, so a step never consumes bytes that belong to the next step.
  ssize_t n = recv(FConn, buf, size_t(AMax) < sizeof buf ? size_t(AMax) : sizeof buf, 0);
  if (n <= 0) return false;
  AInto.append(buf, size_t(n));
  AddReceived(buf, size_t(n));
  return true;
}

bool ScriptedPeer::SendAll(const std::string& ABytes) {
  size_t done = 0;
  while (done < ABytes.size()) {
    if (FConn < 0 || !WaitFor(FConn, POLLOUT, FStepTimeoutMs)) return false;
    ssize_t n = send(FConn, ABytes.data() + done, ABytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

void ScriptedPeer::CloseConnection(bool AAbort) {
  if (FConn < 0) return;
  if (AAbort) {
    // Linger on with a zero time makes close discard unsent data and send RST instead of FIN.
    linger l{1, 0};
    setsockopt(FConn, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  }
  close(FConn);
  FConn = -1;
}

bool ScriptedPeer::RunStep(const ScriptStep& AStep) {
  int deadline = NowMs() + FStepTimeoutMs;
  switch (AStep.What) {
    case ScriptStep::kReadBytes: {
      std::string got;
      while (int(got.size()) < AStep.Count) {
        // Asks only for the bytes still missing: with 3 of 10 read, the request is for 7.
        if (!ReadSome(got, AStep.Count - int(got.size()), deadline)) {
          Fail("read " + std::to_string(got.size()) + " of " + std::to_string(AStep.Count));
          return false;
        }
      }
      return true;
    }
    case ScriptStep::kReadUntil: {
      // Byte by byte, so that nothing after the text is taken from the
      // client: the next step sees it.
      std::string got;
      while (got.size() < AStep.Bytes.size() ||
             got.compare(got.size() - AStep.Bytes.size(), AStep.Bytes.size(), AStep.Bytes) != 0) {
        if (!ReadSome(got, 1, deadline)) {
          Fail("text not received: " + AStep.Bytes);
          return false;
        }
      }
      return true;
    }
    case ScriptStep::kReadUntilClosed: {
      std::string got;
      // Each read is already in Received(), so the local copy is dropped every round. Any end
      // before the deadline counts as the client having closed, whether a close or a receive
      // error.
      while (ReadSome(got, 65536, deadline))
        got.clear();
      if (NowMs() >= deadline) {
        Fail("client did not close");
        return false;
      }
      return true;
    }
    case ScriptStep::kSend: {
      // A Count of 0 sends everything in one piece. With 10 bytes, pieces of 4 and a 50 ms pause,
      // it sends 4, pauses, sends 4, pauses, sends 2.
      size_t piece = AStep.Count > 0 ? size_t(AStep.Count) : AStep.Bytes.size();
      for (size_t at = 0; at < AStep.Bytes.size(); at += piece) {
        // Pauses only between pieces; a stop during the pause is caught by the FStop check on the
        // next line.
        if (at > 0 && AStep.Ms > 0 && WaitFor(-1, 0, AStep.Ms)) return false;
        if (FStop || !SendAll(AStep.Bytes.substr(at, piece))) {
          Fail("send failed");
          return false;
        }
      }
      return true;
    }
    case ScriptStep::kStall:
      // Reads nothing, so the client's bytes stay queued in the socket for a later step.
      WaitFor(-1, 0, AStep.Ms);
      return !FStop;
    case ScriptStep::kClose:
      CloseConnection(false);
      return true;
    case ScriptStep::kReset:
      CloseConnection(true);
      return true;
    case ScriptStep::kAccept:
      return AcceptNext();
  }
  return false;
}
