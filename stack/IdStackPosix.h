// TIdStackPosix: the stack over the POSIX sockets API.
//
// Error numbers are translated to Winsock numbers (IdSocketErrors.h); name
// lookups use getaddrinfo for both families; waits use poll, so sockets of any
// descriptor value can be waited on; sends never raise SIGPIPE; sockets are
// created close-on-exec.
#pragma once

#include <memory>
#include <string>

#include "stack/IdStack.h"

struct addrinfo;

class TIdStackPosix : public TIdStack {
 public:
  TIdStackPosix();

  void FillLocalAddresses() override;
  std::string FirstLocalAddress() override;
  TStringList& LocalAddressList() override;
  TIdStackSocketHandle AcceptSocket(TIdStackSocketHandle ASocket, std::string& VIP,
                                    int& VPort) override;
  int BindSocket(TIdStackSocketHandle ASocket, int AFamily, const std::string& AIP,
                 int APort) override;
  int CloseSocketHandle(TIdStackSocketHandle ASocket) override;
  int ConnectSocket(TIdStackSocketHandle ASocket, int AFamily, const std::string& AIP,
                    int APort) override;
  std::string HostToAddress(const std::string& AHost) override;
  std::vector<TIdAddress> HostToAddresses(const std::string& AHost, TIdIPResolve AResolve) override;
  std::string LocalHostName() override;
  std::string AddressToHost(const std::string& AAddress) override;
  int ServiceToPort(const std::string& AService) override;
  std::unique_ptr<TStringList> PortToServices(int APort) override;
  uint16_t HostToNet16(uint16_t AValue) override;
  int ListenSocket(TIdStackSocketHandle ASocket, int ABacklog) override;
  uint16_t NetToHost16(uint16_t AValue) override;
  uint32_t HostToNet32(uint32_t AValue) override;
  uint32_t NetToHost32(uint32_t AValue) override;
  int ReceiveSocket(TIdStackSocketHandle ASocket, void* ABuffer, int ALength, int AFlags) override;
  int ReceiveFromSocket(TIdStackSocketHandle ASocket, void* ABuffer, int ALength, int AFlags,
                        std::string& VIP, int& VPort) override;
  int SelectSockets(TIdSocketList* ARead, TIdSocketList* AWrite, TIdSocketList* AError,
                    int ATimeout) override;
  int SendSocket(TIdStackSocketHandle ASocket, const void* ABuffer, int ALength,
                 int AFlags) override;
  int SendToSocket(TIdStackSocketHandle ASocket, const void* ABuffer, int ALength, int AFlags,
                   const std::string& AIP, int APort) override;
  int WriteSocketOption(TIdStackSocketHandle ASocket, int ALevel, int AOption, const void* AValue,
                        int ALength) override;
  TIdStackSocketHandle CreateSocket(int AFamily, int AType, int AProtocol) override;
  int ShutdownSocket(TIdStackSocketHandle ASocket, int AHow) override;
  // Adds "Host not found." for 11001.
  std::string DescribeSocketError(int AErrorCode) override;
  int LastSocketError() override;
  void PeerAddressOf(TIdStackSocketHandle ASocket, int& VFamily, std::string& VIP,
                     int& VPort) override;
  void LocalAddressOf(TIdStackSocketHandle ASocket, int& VFamily, std::string& VIP,
                      int& VPort) override;
  int ReadSocketOption(TIdStackSocketHandle ASocket, int ALevel, int AOption, void* AValue,
                       int& VLength) override;
  std::string AddressToText(const TIdInAddr& AAddress) override;
  TIdInAddr TextToAddress(const std::string& AText) override;
  int SetSocketBlocking(TIdStackSocketHandle ASocket, bool ABlocking) override;
  int AwaitConnect(TIdStackSocketHandle ASocket, int ATimeout, int& VErrorCode) override;

  static std::unique_ptr<TIdStack> Make();

 private:
  struct TAddressListFree {
    void operator()(addrinfo* AList) const;
  };
  using TAddressList = std::unique_ptr<addrinfo, TAddressListFree>;
  // getaddrinfo's stream addresses of AHost of AFamily (AF_UNSPEC: both),
  // never empty; a failed lookup is recorded and raised with its Winsock
  // number.
  TAddressList Resolve(const std::string& AHost, int AFamily);
};
