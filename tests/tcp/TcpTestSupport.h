// Shared pieces of the connection tests: a client connected to a scripted
// peer, a status recorder, and a socket handler that counts its calls.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tcp/IdIOHandlerSocket.h"
#include "tcp/IdTCPClient.h"
#include "tests/support/ScriptedPeer.h"

// A client for 127.0.0.1:APort, connected.
inline std::unique_ptr<TIdTCPClient> ConnectedClient(int APort, int ATimeout = -1) {
  auto client = std::make_unique<TIdTCPClient>();
  client->SetHost("127.0.0.1");
  client->SetPort(APort);
  client->EstablishConnection(ATimeout);
  return client;
}

// The texts a component reported through OnStatus, in order.
struct StatusLog {
  std::vector<std::string> Texts;
  TIdStatusEvent Handler() {
    return [this](TObject*, TIdStatus, const std::string& AText) { Texts.push_back(AText); };
  }
};

// A socket handler that counts SendBytes calls and what they carried.
class CountingHandler : public TIdIOHandlerSocket {
 public:
  using TIdIOHandlerSocket::TIdIOHandlerSocket;
  int SendBytes(const void* ABuffer, int ALength) override {
    ++Sends;
    return TIdIOHandlerSocket::SendBytes(ABuffer, ALength);
  }
  int Sends = 0;
};

// Milliseconds since AStart.
inline int64_t MsSince(std::chrono::steady_clock::time_point AStart) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               AStart)
      .count();
}
