// A server that takes connections and never answers, for the tests of the
// program's waits.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zx::test {

// A TCP socket on the loopback that takes connections (the kernel completes
// them) but never reads nor answers: a server that hangs.
class SilentServer {
 public:
  SilentServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        listen(fd_, 16) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~SilentServer() { Close(); }
  // Takes the connections that wait and closes them unread (which resets
  // them), then the socket: a run that still waits on one ends.
  void Close() {
    if (fd_ < 0) return;
    fcntl(fd_, F_SETFL, O_NONBLOCK);
    for (int connection; (connection = accept(fd_, nullptr, nullptr)) >= 0;) close(connection);
    close(fd_);
    fd_ = -1;
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace zx::test
