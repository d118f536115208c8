// Socket sets for SelectSockets: at most 64 sockets each.
#pragma once

#include <array>
#include <memory>

#include "stack/IdStack.h"

class TIdSocketList : public TObject {
 public:
  // Raises EIdStackSetSizeExceeded for an index outside 0..SocketCount-1.
  virtual TIdStackSocketHandle ItemAt(int AIndex) = 0;
  // Raises EIdStackSetSizeExceeded when the set is full.
  virtual void AddSocket(TIdStackSocketHandle ASocket) = 0;
  // The first slot holding ASocket gets the last entry; a socket not in the
  // set changes nothing.
  virtual void RemoveSocket(TIdStackSocketHandle ASocket) = 0;
  virtual int SocketCount() = 0;

  // A new, empty list of SocketListClass.
  static std::unique_ptr<TIdSocketList> CreateSocketList();
};

constexpr int IdSocketSetSize = 64;

// A count and 64 socket slots.
class TIdSocketListPosix : public TIdSocketList {
 public:
  TIdStackSocketHandle ItemAt(int AIndex) override;
  void AddSocket(TIdStackSocketHandle ASocket) override;
  void RemoveSocket(TIdStackSocketHandle ASocket) override;
  int SocketCount() override { return FCount; }

 private:
  int FCount = 0;
  std::array<TIdStackSocketHandle, IdSocketSetSize> FSockets{};
};

using TIdSocketListClass = std::unique_ptr<TIdSocketList> (*)();
extern TIdSocketListClass SocketListClass;
