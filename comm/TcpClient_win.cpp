// The TCP client on Winsock: a non-blocking socket whose connect completes in Poll, and
// waits that block in WSAPoll until data, the connection's end or the deadline. Error codes
// are Winsock's (10061 a refused connection, 10054 a reset).
#include "comm/TcpClient.h"
#include "shell/Os.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>

namespace vex {

namespace {

// Winsock is started once for the process and stays up until it ends.
bool StartWinsock() {
  static const bool ok = [] {
    WSADATA d;
    return WSAStartup(MAKEWORD(2, 2), &d) == 0;
  }();
  return ok;
}

SOCKET S(int fd) { return static_cast<SOCKET>(static_cast<unsigned>(fd)); }

// Blocks in WSAPoll until the socket reports one of `events` (or an error or hang-up) or
// the deadline passes; the reported events, 0 at the deadline.
short WaitSocket(int fd, short events, platform::TimePoint deadline) {
  for (;;) {
    const auto left = deadline - platform::Now();
    const auto us =
        std::max<long long>(0, std::chrono::duration_cast<std::chrono::microseconds>(left).count());
    WSAPOLLFD p{S(fd), events, 0};
    const int r = WSAPoll(&p, 1, static_cast<INT>(std::min<long long>((us + 999) / 1000, 0x7FFFFFFF)));
    if (r > 0) return p.revents;
    if (r == 0) {
      if (platform::Now() >= deadline) return 0;
      continue;  // woke a little early: wait out the rest
    }
    return POLLERR;
  }
}

std::string Reason(int code) {
  wchar_t* buf = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string r = n && buf ? os::Utf8(std::wstring(buf, n)) : std::string();
  if (buf) LocalFree(buf);
  while (!r.empty() && (r.back() == '\n' || r.back() == '\r' || r.back() == ' ' || r.back() == '.'))
    r.pop_back();
  return r.empty() ? "Winsock error" : r;
}

}  // namespace

void TClientSocket::Error(const std::string& kind, int code) {
  if (OnError) OnError(kind, code);
  if (code == 0) return;
  throw eSocketError("Socket error " + std::to_string(code) + " (" + Reason(code) + ") on " + kind, kind,
                     code);
}

void TClientSocket::Open() {
  Close();
  if (!StartWinsock()) return Error("General", WSASYSNOTREADY);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  const std::string port = std::to_string(Port);
  if (getaddrinfo(Address.c_str(), port.c_str(), &hints, &res) != 0)
    return Error("Connect", WSAGetLastError());
  SOCKET s = ::socket(res->ai_family, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    const int e = WSAGetLastError();
    freeaddrinfo(res);
    return Error("General", e);
  }
  u_long nb = 1;
  ioctlsocket(s, FIONBIO, &nb);
  BOOL one = TRUE;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  fd_ = static_cast<int>(s);  // socket handles fit in an int
  const int r = ::connect(s, res->ai_addr, static_cast<int>(res->ai_addrlen));
  const int e = WSAGetLastError();
  freeaddrinfo(res);
  if (r != 0 && e != WSAEWOULDBLOCK) {
    closesocket(s);
    fd_ = -1;
    return Error("Connect", e);
  }
  state_ = State::Connecting;  // completion is reported by Poll
}

bool TClientSocket::CheckPeerClosed() {
  char c;
  const int r = ::recv(S(fd_), &c, 1, MSG_PEEK);
  const int e = r < 0 ? WSAGetLastError() : 0;
  if (r > 0 || (r < 0 && (e == WSAEWOULDBLOCK || e == WSAEINTR))) return false;
  Close();
  if (e != 0 && e != WSAECONNRESET) Error("Receive", e);
  return true;
}

short TClientSocket::WaitFor(short events, platform::TimePoint deadline) {
  return WaitSocket(fd_, events, deadline);
}

int TClientSocket::ConnectError(short events) {
  int err = 0;
  int len = sizeof err;
  if (::getsockopt(S(fd_), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) != 0)
    err = WSAGetLastError();
  if (err == 0 && (events & (POLLERR | POLLHUP))) err = WSAECONNREFUSED;
  return err;
}

void TClientSocket::CloseHandle() { closesocket(S(fd_)); }

int TClientSocket::BytesWaiting() {
  if (fd_ < 0 || state_ != State::Connected) return 0;
  u_long n = 0;
  if (ioctlsocket(S(fd_), FIONREAD, &n) != 0) return 0;
  return static_cast<int>(n);
}

int TClientSocket::ReceiveBuf(void* buf, int count) {
  if (fd_ < 0 || count <= 0) return 0;
  for (;;) {
    const int r = ::recv(S(fd_), static_cast<char*>(buf), count, 0);
    if (r > 0) return r;
    if (r == 0) {  // the peer closed
      Close();
      return 0;
    }
    const int e = WSAGetLastError();
    if (e == WSAEINTR) continue;
    if (e == WSAEWOULDBLOCK) return 0;
    Close();
    Error("Receive", e);
    return 0;
  }
}

int TClientSocket::SendBuf(const void* buf, int count) {
  if (fd_ < 0 || state_ != State::Connected) {
    Error("Send", WSAENOTCONN);
    return 0;
  }
  auto p = static_cast<const char*>(buf);
  int done = 0;
  platform::TimePoint giveUp{};  // set when the queue is first found full, cleared by progress
  while (done < count) {
    const int r = ::send(S(fd_), p + done, count - done, 0);
    if (r > 0) {
      done += r;
      giveUp = {};
      continue;
    }
    const int e = r < 0 ? WSAGetLastError() : WSAECONNRESET;
    if (e == WSAEINTR) continue;
    if (e == WSAEWOULDBLOCK && giveUp == platform::TimePoint{})
      giveUp = platform::AfterMs(platform::Now(), kSendWaitMs);
    if (e == WSAEWOULDBLOCK && platform::Now() < giveUp) {
      WaitSocket(fd_, POLLOUT, giveUp);
      continue;
    }
    Close();
    Error("Send", e == WSAEWOULDBLOCK ? WSAETIMEDOUT : e);  // the peer has stopped taking data
    return done;
  }
  return done;
}

bool TClientSocket::WaitReadableUntil(platform::TimePoint deadline) {
  if (fd_ < 0 || state_ != State::Connected) return false;
  const short ev = WaitSocket(fd_, POLLIN, deadline);
  if (ev == 0) return false;
  if (ev & (POLLHUP | POLLERR)) CheckPeerClosed();  // data still waiting is kept
  return true;
}

}  // namespace vex

namespace vex::platform {

bool ResolveIPv4(const std::string& host, std::string& dotted) {
  if (!StartWinsock()) return false;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return false;
  char buf[64] = {};
  const int r = getnameinfo(res->ai_addr, static_cast<socklen_t>(res->ai_addrlen), buf, sizeof buf, nullptr,
                            0, NI_NUMERICHOST);
  freeaddrinfo(res);
  if (r != 0) return false;
  dotted = buf;
  return true;
}

}  // namespace vex::platform
