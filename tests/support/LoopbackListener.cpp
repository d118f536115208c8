/*
 * Builds a listening TCP socket from a textual address. It fills an IPv4 or IPv6 address
 * structure, binds, listens and reads back the bound port, so that APort 0 yields the port the
 * kernel chose. The destructor closes the descriptor.
 */
#include "tests/support/LoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

LoopbackListener::LoopbackListener(int ABacklog, const std::string& AAddress, int APort) {
  sockaddr_storage address{};
  socklen_t length = 0;
  const bool v6 = AAddress.find(':') != std::string::npos;
  if (v6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(uint16_t(APort));
    inet_pton(AF_INET6, AAddress.c_str(), &in6->sin6_addr);
    length = sizeof(sockaddr_in6);
  } else {
    auto* in4 = reinterpret_cast<sockaddr_in*>(&address);
    in4->sin_family = AF_INET;
    in4->sin_port = htons(uint16_t(APort));
    inet_pton(AF_INET, AAddress.c_str(), &in4->sin_addr);
    length = sizeof(sockaddr_in);
  }
  FFd = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (FFd < 0) throw std::runtime_error("LoopbackListener: socket failed");
  const int on = 1;
  // With V6ONLY the socket does not also take IPv4-mapped connections on the same port.
  if (v6) setsockopt(FFd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  if (bind(FFd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(FFd, ABacklog) != 0 ||
      getsockname(FFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(FFd);
    throw std::runtime_error("LoopbackListener: cannot listen on " + AAddress);
  }
  // The port is read from the address getsockname filled in, so APort 0 becomes the real bound
  // port.
  FPort = v6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port)
             : ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

LoopbackListener::~LoopbackListener() {
  close(FFd);
}
