// A loopback TCP server that plays a script: the peer of a wire-level test
// is data, not code written for each case.
//
//   ScriptedPeer peer({ReadUntil("\r\n\r\n"), Send("HTTP/1.1 200 OK\r\n"), Close()});
//   client.SetPort(peer.Port());
//   ...
//   EXPECT_TRUE(peer.WaitDone());
//   EXPECT_EQ(peer.Received(), "GET / HTTP/1.1\r\n...");
//
// The server listens on 127.0.0.1 (or ::1) at a port the kernel picks and runs the
// script on a thread of its own. The script starts by accepting one
// connection; every step then works on the current connection:
//
//   ReadBytes(n)        read exactly n bytes
//   ReadUntil(text)     read until the bytes read by this step end with text
//   ReadUntilClosed()   read until the client closes its side
//   Send(bytes)         send all bytes at once
//   SendPieces(bytes, size, pauseMs)
//                       send in pieces of size bytes, pausing between them
//   Stall(ms)           do nothing for a while (reads nothing either)
//   Close()             orderly close (FIN)
//   Reset()             abortive close (SO_LINGER 0: the client sees RST)
//   Accept()            close the current connection (if open) and accept
//                       the next one
//
// Every read is appended to Received() (all connections in order). Each
// wait is bounded by StepTimeoutMs (5 s unless changed before Start); a
// step that cannot complete (time-out, client closed early, send failed)
// stops the script and is described by Error(). When the script ends the
// current connection is closed. The destructor stops the thread promptly
// and joins it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LoopbackListener.h"

struct ScriptStep {
  enum Kind { kReadBytes, kReadUntil, kReadUntilClosed, kSend, kStall, kClose, kReset, kAccept };
  Kind What;
  std::string Bytes;  // text to wait for, or bytes to send
  int Count = 0;      // bytes to read, or piece size (0: all at once)
  int Ms = 0;         // stall time, or pause between pieces
};

ScriptStep ReadBytes(int ACount);
ScriptStep ReadUntil(std::string AText);
ScriptStep ReadUntilClosed();
ScriptStep Send(std::string ABytes);
ScriptStep SendPieces(std::string ABytes, int APieceSize, int APauseMs);
ScriptStep Stall(int AMs);
ScriptStep Close();
ScriptStep Reset();
ScriptStep Accept();

class ScriptedPeer {
 public:
  // Listens on AAddress (127.0.0.1 or ::1) and starts playing at once.
  // Raises std::runtime_error when the listening socket cannot be set up.
  explicit ScriptedPeer(std::vector<ScriptStep> AScript, int AStepTimeoutMs = 5000,
                        const std::string& AAddress = "127.0.0.1");
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  int Port() const { return FListener.Port(); }

  // Waits until the script has ended (successfully or not); false when it
  // is still running after AMs.
  bool WaitDone(int AMs = 10000);
  // True when every step completed. Waits for the end like WaitDone.
  bool Succeeded(int AMs = 10000);
  // Bytes read so far by all read steps.
  std::string Received() const;
  // Empty when no step failed; otherwise which step failed and why.
  std::string Error() const;
  // Number of connections accepted so far.
  int Accepted() const { return FAccepted; }

 private:
  void Run();
  bool RunStep(const ScriptStep& AStep);
  bool AcceptNext();
  bool WaitFor(int AFd, short AEvents, int AMs);
  bool ReadSome(std::string& AInto, int AMax, int& ADeadlineMs);
  bool SendAll(const std::string& ABytes);
  void CloseConnection(bool AAbort);
  void Fail(std::string AWhy);
  void AddReceived(const char* AData, size_t ACount);

  std::vector<ScriptStep> FScript;
  int FStepTimeoutMs;
  LoopbackListener FListener;
  int FConn = -1;
  std::atomic<int> FAccepted{0};
  std::atomic<bool> FStop{false};
  mutable std::mutex FLock;
  std::condition_variable FDoneChanged;
  bool FDone = false;
  std::string FReceived;
  std::string FError;
  std::thread FThread;
};
