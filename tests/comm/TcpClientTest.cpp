// The TCP client against loopback listeners: connect events, refusals, peer close, data.
#include "comm/TcpClient.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

namespace vex {
namespace {

// Listener binds a TCP socket to the loopback address with a zero-initialized port, so the kernel
// picks a free one, which getsockname then reads back; conn stays -1 until Accept takes a
// connection, and the destructor closes only what is open.
struct Listener {
  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), len), 0);
    // Because the socket listens from the constructor on, the kernel completes a client's connect
    // before Accept runs, which is why the tests wait for the client to be connected first and
    // accept afterwards.
    EXPECT_EQ(::listen(fd, 2), 0);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    // getsockname returns the port in network byte order; ntohs turns it into the number the
    // client is given.
    port = ntohs(a.sin_port);
  }
  ~Listener() {
    if (conn >= 0) ::close(conn);
    ::close(fd);
  }
  // Accept blocks until a connection is queued, so it is called only after the client reports
  // being connected.
  void Accept() { conn = ::accept(fd, nullptr, nullptr); }
  int fd = -1, conn = -1, port = 0;
};

// A loopback port with nobody listening.
int FreePort() {
  // The listener is destroyed on return and closes its socket, so the port it had is left with
  // nobody listening, and a connect to it is refused.
  Listener l;
  return l.port;
}

// Events records each callback as a string in call order, and an error as "kind:code", e.g. a
// refused connect becomes "Connect:" followed by ECONNREFUSED's number. The handlers capture this,
// so an Events must outlive the socket's use of them.
struct Events {
  std::vector<std::string> seen;
  void Attach(TClientSocket& s) {
    s.OnConnect = [this] { seen.push_back("connect"); };
    s.OnDisconnect = [this] { seen.push_back("disconnect"); };
    // The code is passed by reference; this handler leaves it unchanged, so the error is still
    // raised, unlike the handler in HandlerMayKeepTheErrorFromBeingRaised.
    s.OnError = [this](const std::string& kind, int& code) {
      seen.push_back(kind + ":" + std::to_string(code));
    };
  }
};

void WaitConnected(TClientSocket& s) {
  // It polls at most 100 times and stops as soon as the socket is no longer connecting; it does
  // not report which way the attempt ended, so callers check Active afterwards, and a connect
  // error can be raised from inside Poll.
  for (int i = 0; i < 100 && s.Connecting(); ++i) s.Poll(20);
}

// A peer that accepts and then takes nothing (a hung device whose stack still holds the
// connection): once the send queue is full a send gives up after its bound, closes and says so.
TEST(TcpClient, SendToAPeerThatTakesNothingIsBounded) {
  Listener l;
  TClientSocket s;
  s.Address = "127.0.0.1";
  s.Port = l.port;
  s.Open();
  WaitConnected(s);
  ASSERT_TRUE(s.Active());
  // The peer's side is accepted but never read, so data piles up in both ends' queues until they
  // are full.
  l.Accept();
  // 64 << 20 bytes is 64 MiB.
  const std::vector<char> lots(64 << 20, 'x');  // more than both ends' queues hold
  const auto t0 = platform::Now();
  try {
    s.SendBuf(lots.data(), static_cast<int>(lots.size()));
    FAIL() << "sent everything to a peer that reads nothing";
  } catch (const eSocketError& e) {
    EXPECT_EQ(e.Kind(), "Send");
    EXPECT_EQ(e.Code(), ETIMEDOUT);
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(platform::Now() - t0).count();
  // Eight waits are allowed because the queues still take data in bursts before the transfer
  // stalls for good.
  EXPECT_LT(ms, 8 * TClientSocket::kSendWaitMs);  // the queues grow in bursts at first, then nothing moves
  // The send timeout also closes the socket.
  EXPECT_FALSE(s.Active());
}

TEST(TcpClient, ConnectsAndExchangesData) {
  Listener l;
  TClientSocket s;
  Events ev;
  ev.Attach(s);
  s.Address = "127.0.0.1";
  s.Port = l.port;
  s.Open();
  // Open only starts the connect; Active turns true once Poll has handled the finished connection.
  EXPECT_FALSE(s.Active());  // the event comes through Poll
  WaitConnected(s);
  ASSERT_TRUE(s.Active());
  EXPECT_EQ(ev.seen, std::vector<std::string>{"connect"});
  l.Accept();

  EXPECT_EQ(s.SendBuf("ping", 4), 4);
  char b[8] = {};
  // The ping is read on the accepted server-side socket.
  EXPECT_EQ(::recv(l.conn, b, sizeof b, 0), 4);
  EXPECT_EQ(std::string(b, 4), "ping");

  EXPECT_EQ(s.BytesWaiting(), 0);
  ASSERT_EQ(::send(l.conn, "pong!", 5, 0), 5);
  // The deadline is one second from now; the loop after it keeps polling because the five bytes
  // may arrive in more than one part.
  EXPECT_TRUE(s.WaitReadableUntil(platform::AfterMs(platform::Now(), 1000)));
  for (int i = 0; i < 100 && s.BytesWaiting() < 5; ++i) s.Poll(10);
  EXPECT_EQ(s.BytesWaiting(), 5);
  EXPECT_EQ(s.ReceiveBuf(b, 3), 3);
  EXPECT_EQ(std::string(b, 3), "pon");
  // Taking 3 of the 5 waiting bytes leaves 2.
  EXPECT_EQ(s.BytesWaiting(), 2);

  s.Close();
  EXPECT_FALSE(s.Active());
  // Close raises OnDisconnect at once, before it returns.
  EXPECT_EQ(ev.seen, (std::vector<std::string>{"connect", "disconnect"}));
  s.Close();  // twice is harmless
  // The second Close adds no disconnect event.
  EXPECT_EQ(ev.seen.size(), 2u);
}

TEST(TcpClient, RefusedConnectRaisesTheConnectError) {
  TClientSocket s;
  Events ev;
  ev.Attach(s);
  s.Address = "127.0.0.1";
  s.Port = FreePort();
  try {
    s.Open();
    // The refusal may surface from Open or from Poll inside WaitConnected, so both are inside the
    // try.
    WaitConnected(s);
    FAIL() << "connected to a port nobody listens on";
  } catch (const eSocketError& e) {
    EXPECT_EQ(e.Kind(), "Connect");
    EXPECT_EQ(e.Code(), ECONNREFUSED);
    EXPECT_NE(std::string(e.what()).find("on Connect"), std::string::npos);
  }
  // The handler saw the error exactly once, and no connect or disconnect event came with it.
  EXPECT_EQ(ev.seen, std::vector<std::string>{"Connect:" + std::to_string(ECONNREFUSED)});
  EXPECT_FALSE(s.Active());
  // After the refusal the socket is neither active nor still connecting.
  EXPECT_FALSE(s.Connecting());
}

TEST(TcpClient, HandlerMayKeepTheErrorFromBeingRaised) {
  TClientSocket s;
  std::string kind;
  s.OnError = [&](const std::string& k, int& code) {
    kind = k;
    // Setting the code to 0 keeps the error from being raised.
    code = 0;
  };
  s.Address = "127.0.0.1";
  s.Port = FreePort();
  EXPECT_NO_THROW({
    s.Open();
    WaitConnected(s);
  });
  EXPECT_EQ(kind, "Connect");
  EXPECT_FALSE(s.Active());
}

TEST(TcpClient, SendWithoutConnectionIsASendError) {
  TClientSocket s;
  try {
    // SendBuf is called without any Open.
    s.SendBuf("x", 1);
    FAIL() << "sent on a closed socket";
  } catch (const eSocketError& e) {
    EXPECT_EQ(e.Kind(), "Send");
    EXPECT_EQ(e.Code(), ENOTCONN);
  }
  EXPECT_EQ(s.BytesWaiting(), 0);
}

TEST(TcpClient, PeerClosingIsReportedByPoll) {
  Listener l;
  TClientSocket s;
  Events ev;
  ev.Attach(s);
  s.Address = "127.0.0.1";
  s.Port = l.port;
  s.Open();
  WaitConnected(s);
  l.Accept();
  ::close(l.conn);
  // conn is reset so the Listener destructor does not close the descriptor a second time.
  l.conn = -1;
  // The peer's close is only noticed by Poll, so the test polls until Active turns false, at most
  // 100 times.
  for (int i = 0; i < 100 && s.Active(); ++i) s.Poll(20);
  EXPECT_FALSE(s.Active());
  EXPECT_EQ(ev.seen, (std::vector<std::string>{"connect", "disconnect"}));
}

}  // namespace
}  // namespace vex
