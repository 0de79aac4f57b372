// The TCP client on POSIX sockets: a non-blocking socket whose connect completes in Poll, and
// waits that block in poll() until data, the connection's end or the deadline.
#include "comm/TcpClient.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace vex {

void TClientSocket::Error(const std::string& kind, int code) {
  // The handler sees the code first and may set it to 0 through its reference, which ends the call
  // without an exception. Positive codes are errno values; negative ones come from getaddrinfo and
  // are described by gai_strerror.
  if (OnError) OnError(kind, code);
  if (code == 0) return;
  std::string reason = code > 0 ? std::generic_category().message(code) : gai_strerror(code);
  throw eSocketError("Socket error " + std::to_string(code) + " (" + reason + ") on " + kind, kind, code);
}

void TClientSocket::Open() {
  Close();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  const std::string port = std::to_string(Port);
  int g = getaddrinfo(Address.c_str(), port.c_str(), &hints, &res);
  // EAI_SYSTEM means the reason is held in errno, so errno is reported instead.
  if (g != 0) return Error("Connect", g == EAI_SYSTEM ? errno : g);
  // The socket is non-blocking from the start, so connect returns at once with EINPROGRESS.
  fd_ = ::socket(res->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    int e = errno;
    freeaddrinfo(res);
    return Error("General", e);
  }
  int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  int r = ::connect(fd_, res->ai_addr, res->ai_addrlen);
  // errno is saved before freeaddrinfo, which could change it.
  int e = errno;
  freeaddrinfo(res);
  if (r != 0 && e != EINPROGRESS) {
    ::close(fd_);
    fd_ = -1;
    return Error("Connect", e);
  }
  state_ = State::Connecting;  // completion is reported by Poll
}

bool TClientSocket::CheckPeerClosed() {
  char c;
  ssize_t r = ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  // A waiting byte or a would-block means the peer is still there; a return of 0 means it closed
  // in order.
  if (r > 0 || (r < 0 && (errno == EAGAIN || errno == EINTR))) return false;
  int e = r < 0 ? errno : 0;
  Close();
  // A reset counts as a plain close and raises no error.
  if (e != 0 && e != ECONNRESET) Error("Receive", e);
  return true;
}

short TClientSocket::WaitFor(short events, platform::TimePoint deadline) {
  return platform::WaitFd(fd_, events, deadline);
}

int TClientSocket::ConnectError(short) {
  int err = 0;
  socklen_t len = sizeof err;
  // SO_ERROR holds how the non-blocking connect ended; the events argument is not used on this
  // system.
  if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
  return err;
}

void TClientSocket::CloseHandle() { ::close(fd_); }

int TClientSocket::BytesWaiting() {
  if (fd_ < 0 || state_ != State::Connected) return 0;
  int n = 0;
  if (::ioctl(fd_, FIONREAD, &n) != 0) return 0;
  return n;
}

int TClientSocket::ReceiveBuf(void* buf, int count) {
  if (fd_ < 0 || count <= 0) return 0;
  for (;;) {
    ssize_t r = ::recv(fd_, buf, static_cast<size_t>(count), MSG_DONTWAIT);
    if (r > 0) return static_cast<int>(r);
    if (r == 0) {  // the peer closed
      Close();
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return 0;
    int e = errno;
    Close();
    Error("Receive", e);
    return 0;
  }
}

int TClientSocket::SendBuf(const void* buf, int count) {
  if (fd_ < 0 || state_ != State::Connected) {
    Error("Send", ENOTCONN);
    return 0;
  }
  auto p = static_cast<const char*>(buf);
  int done = 0;
  platform::TimePoint giveUp{};  // set when the queue is first found full, cleared by progress
  while (done < count) {
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE, so the failure comes back as EPIPE
    // instead.
    ssize_t r = ::send(fd_, p + done, static_cast<size_t>(count - done), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (r > 0) {
      done += static_cast<int>(r);
      giveUp = {};
      continue;
    }
    int e = r < 0 ? errno : EPIPE;
    if (e == EINTR) continue;
    // giveUp is set at the first EAGAIN and cleared by any progress, so the kSendWaitMs limit
    // counts from the last accepted byte.
    if (e == EAGAIN && giveUp == platform::TimePoint{})
      giveUp = platform::AfterMs(platform::Now(), kSendWaitMs);
    if (e == EAGAIN && platform::Now() < giveUp) {
      platform::WaitFd(fd_, POLLOUT, giveUp);
      continue;
    }
    if (e == EAGAIN) e = ETIMEDOUT;  // the peer has stopped taking data
    Close();
    Error("Send", e);
    return done;
  }
  return done;
}

bool TClientSocket::WaitReadableUntil(platform::TimePoint deadline) {
  if (fd_ < 0 || state_ != State::Connected) return false;
  // POLLRDHUP also wakes the wait when the peer shuts down its sending side.
  short ev = platform::WaitFd(fd_, POLLIN | POLLRDHUP, deadline);
  if (ev == 0) return false;
  if (ev & (POLLRDHUP | POLLHUP | POLLERR)) CheckPeerClosed();  // data still waiting is kept
  return true;
}

}  // namespace vex
