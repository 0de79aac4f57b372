// The system calls of the simulated devices' transports: POSIX descriptors, or Winsock
// sockets on Windows (TCP only there: no pseudo-terminal and no standard input in the wait).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vex::emu::sys {

struct PollFd {
  int fd;
  short events;  // kIn
  short revents;
};
inline constexpr short kIn = 0x0001;  // readable (data, a connection, an end or an error)

// A listening TCP socket on addr:port (0: any free port), non-blocking; `bound` gets the
// port. Throws vex::Exception with the system's reason.
int ListenTcp(int port, const std::string& addr, int& bound);
// An accepted connection, non-blocking and without send delay; -1 when none is waiting.
int Accept(int listenFd);
// Reads or writes without waiting: the count, 0 at the end of a stream, -1 on failure
// (WouldBlock() tells a full or empty buffer from a real failure).
long Recv(int fd, void* buf, size_t n);
long Send(int fd, const void* buf, size_t n);
bool WouldBlock();
void Close(int fd);
// Two connected ends that wake the wait: bytes sent on [1] make [0] readable.
void WakePair(int fds[2]);
// Blocks until one of `fds` is readable or waitUs have passed; the number of ready entries,
// 0 at the deadline, -1 on a failure other than an interruption.
int Poll(std::vector<PollFd>& fds, int64_t waitUs);
// The reason of the last failure.
std::string LastError();

}  // namespace vex::emu::sys
