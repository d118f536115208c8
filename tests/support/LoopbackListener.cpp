#include "tests/support/LoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

LoopbackListener::LoopbackListener(int ABacklog) {
  FFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (FFd < 0) throw std::runtime_error("LoopbackListener: socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(FFd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(FFd, ABacklog) != 0 ||
      getsockname(FFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(FFd);
    throw std::runtime_error("LoopbackListener: cannot listen on loopback");
  }
  FPort = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() {
  close(FFd);
}
