/*
 * Implements the same transport calls over Winsock: socket handles travel as int, Winsock is
 * started on the first listen, and a loopback TCP connection plays the part of the pipe because
 * WSAPoll waits only on sockets. Failure reasons come from WSAGetLastError, so LastError has to
 * follow the failing call.
 */
#include "emu/Sys.h"
#include "shell/Basics.h"
#include "shell/Os.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>

namespace vex::emu::sys {

namespace {

// Turns an int handle back into a SOCKET through unsigned, the reverse of the static_cast<int>
// applied when a socket is handed out.
SOCKET S(int fd) { return static_cast<SOCKET>(static_cast<unsigned>(fd)); }

void Startup() {
  // The static initialiser runs WSAStartup once per process; a failure is remembered and thrown
  // again on every later call.
  static const bool ok = [] {
    WSADATA d;
    return WSAStartup(MAKEWORD(2, 2), &d) == 0;
  }();
  if (!ok) throw Exception("Winsock could not be started");
}

void Configure(SOCKET s) {
  u_long nb = 1;
  ioctlsocket(s, FIONBIO, &nb);
}

}  // namespace

std::string LastError() {
  const int code = WSAGetLastError();
  wchar_t* buf = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  // The system message is converted to UTF-8, then its trailing line break, spaces and full stop
  // are trimmed.
  std::string r = n && buf ? os::Utf8(std::wstring(buf, n)) : std::string();
  if (buf) LocalFree(buf);
  while (!r.empty() && (r.back() == '\n' || r.back() == '\r' || r.back() == ' ' || r.back() == '.'))
    r.pop_back();
  // An empty message falls back to "Winsock error"; the numeric code is appended in parentheses
  // either way.
  return (r.empty() ? std::string("Winsock error") : r) + " (" + std::to_string(code) + ")";
}

int ListenTcp(int port, const std::string& addr, int& bound) {
  Startup();
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) throw Exception("socket: " + LastError());
  Configure(s);
  // a port in use is refused rather than shared
  BOOL one = TRUE;
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<u_short>(port));
  if (inet_pton(AF_INET, addr.c_str(), &sa.sin_addr) != 1) {
    closesocket(s);
    throw Exception("Invalid listening address \"" + addr + "\"");
  }
  if (bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(s, 8) != 0) {
    const std::string e = "Cannot listen on " + addr + ":" + std::to_string(port) + ": " + LastError();
    closesocket(s);
    throw Exception(e);
  }
  int len = sizeof sa;
  getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len);
  bound = ntohs(sa.sin_port);
  return static_cast<int>(s);
}

int Accept(int listenFd) {
  const SOCKET s = accept(S(listenFd), nullptr, nullptr);
  if (s == INVALID_SOCKET) return -1;
  Configure(s);
  BOOL one = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  return static_cast<int>(s);
}

long Recv(int fd, void* buf, size_t n) {
  // Lengths are clamped to 1 GiB because recv and send take an int count.
  return recv(S(fd), static_cast<char*>(buf), static_cast<int>(std::min<size_t>(n, 1 << 30)), 0);
}
long Send(int fd, const void* buf, size_t n) {
  return send(S(fd), static_cast<const char*>(buf), static_cast<int>(std::min<size_t>(n, 1 << 30)), 0);
}
bool WouldBlock() {
  const int e = WSAGetLastError();
  return e == WSAEWOULDBLOCK || e == WSAEINTR;
}
void Close(int fd) { closesocket(S(fd)); }

// A loopback connection stands in for the pipe: only sockets can be waited for together.
void WakePair(int fds[2]) {
  int port = 0;
  const int l = ListenTcp(0, "127.0.0.1", port);
  // Stays blocking until after the connect, so the connect has completed before the accept below.
  const SOCKET c = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<u_short>(port));
  inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  if (c == INVALID_SOCKET || connect(c, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    const std::string e = LastError();
    if (c != INVALID_SOCKET) closesocket(c);
    closesocket(S(l));
    throw Exception("wake connection: " + e);
  }
  // the listening socket is non-blocking: wait for the connection to arrive
  WSAPOLLFD p{S(l), POLLRDNORM, 0};
  // Waits at most 5 s; if no connection has arrived by then, Accept returns -1 and the throw below
  // reports it.
  WSAPoll(&p, 1, 5000);
  const int a = Accept(l);
  // The listener is needed for this one connection only.
  closesocket(S(l));
  if (a < 0) {
    closesocket(c);
    throw Exception("wake connection: " + LastError());
  }
  Configure(c);
  // The accepted end is the one to wait on; bytes written on the connecting end wake it.
  fds[0] = a;
  fds[1] = static_cast<int>(c);
}

int Poll(std::vector<PollFd>& fds, int64_t waitUs) {
  std::vector<WSAPOLLFD> p;
  p.reserve(fds.size());
  for (const PollFd& f : fds) p.push_back({S(f.fd), POLLRDNORM, 0});
  // Rounds microseconds up to whole milliseconds so the wait never ends before the deadline: 1500
  // µs gives 2 ms; capped at the largest INT.
  const INT ms = static_cast<INT>(std::min<int64_t>((waitUs + 999) / 1000, 0x7FFFFFFF));
  const int rc = WSAPoll(p.data(), static_cast<ULONG>(p.size()), ms);
  for (size_t i = 0; i < fds.size(); ++i) fds[i].revents = p[i].revents ? kIn : 0;
  return rc < 0 ? -1 : rc;
}

}  // namespace vex::emu::sys
