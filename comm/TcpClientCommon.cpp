// The TCP client's flow that both systems share: closing, and the outcome of a connect or a
// wait as Poll reports it. The socket calls themselves are in TcpClient.cpp (POSIX) and
// TcpClient_win.cpp (Winsock).
#include "comm/TcpClient.h"

namespace vex {

TClientSocket::~TClientSocket() {
  // no events while the owner is going away
  OnDisconnect = nullptr;
  Close();
}

void TClientSocket::Close() {
  if (fd_ < 0) return;
  const bool was = state_ == State::Connected;
  CloseHandle();
  fd_ = -1;
  state_ = State::Closed;
  if (was && OnDisconnect) OnDisconnect();
}

bool TClientSocket::Poll(int timeoutMs) {
  if (fd_ < 0) return false;
  const short want = state_ == State::Connecting ? POLLOUT : POLLIN;
  const short ev = WaitFor(want, platform::AfterMs(platform::Now(), timeoutMs));
  if (ev == 0) return false;
  if (state_ == State::Connecting) {
    if (const int err = ConnectError(ev); err != 0) {
      CloseHandle();
      fd_ = -1;
      state_ = State::Closed;
      Error("Connect", err);
      return true;
    }
    state_ = State::Connected;
    if (OnConnect) OnConnect();
    return true;
  }
  if (BytesWaiting() > 0) return true;
  CheckPeerClosed();
  return true;
}

}  // namespace vex
