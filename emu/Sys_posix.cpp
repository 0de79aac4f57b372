/*
 * Implements the transport calls on POSIX: non-blocking, close-on-exec TCP sockets, a pipe as the
 * wake pair, and ppoll as the wait. Reads and writes go through read and write, so the same two
 * calls serve sockets, the pipe and any other descriptor given to Poll.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "emu/Sys.h"
#include "shell/Basics.h"

namespace vex::emu::sys {

// Reads errno, so it has to come right after the failing call, before anything else can change it.
std::string LastError() { return std::strerror(errno); }

int ListenTcp(int port, const std::string& addr, int& bound) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) throw Exception("socket: " + LastError());
  const int one = 1;
  // Lets a restarted emulator bind a port whose old connections are still closing.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, addr.c_str(), &sa.sin_addr) != 1) {
    close(fd);
    throw Exception("Invalid listening address \"" + addr + "\"");
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0 || listen(fd, 8) < 0) {
    const std::string e = "Cannot listen on " + addr + ":" + std::to_string(port) + ": " + LastError();
    close(fd);
    throw Exception(e);
  }
  socklen_t len = sizeof sa;
  // With port 0 the system picks the port; this reads back the one actually bound.
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  bound = ntohs(sa.sin_port);
  return fd;
}

int Accept(int listenFd) {
  const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd >= 0) {
    const int one = 1;
    // Small replies go out at once instead of waiting to be merged.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  return fd;
}

long Recv(int fd, void* buf, size_t n) { return static_cast<long>(::read(fd, buf, n)); }
long Send(int fd, const void* buf, size_t n) { return static_cast<long>(::write(fd, buf, n)); }
// An interrupted call counts as retryable too, like a full or empty buffer.
bool WouldBlock() { return errno == EAGAIN || errno == EINTR; }
void Close(int fd) { ::close(fd); }

void WakePair(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) < 0) throw Exception("pipe: " + LastError());
}

int Poll(std::vector<PollFd>& fds, int64_t waitUs) {
  std::vector<pollfd> p;
  p.reserve(fds.size());
  for (const PollFd& f : fds) p.push_back({f.fd, POLLIN, 0});
  // Splits the microseconds into seconds and nanoseconds: 1500000 gives 1 s and 500000000 ns.
  timespec ts{static_cast<time_t>(waitUs / 1000000), static_cast<long>(waitUs % 1000000 * 1000)};
  const int rc = ppoll(p.data(), p.size(), &ts, nullptr);
  // Any returned bit, hang-up and error included, is reported as kIn, so the caller reads and
  // meets the end or the failure there.
  for (size_t i = 0; i < fds.size(); ++i) fds[i].revents = p[i].revents ? kIn : 0;
  // A signal ends the wait early and is reported like the deadline, as 0.
  if (rc < 0) return errno == EINTR ? 0 : -1;
  return rc;
}

}  // namespace vex::emu::sys
