// Transports and control interface of the simulated devices. One thread waits (emu/Sys.h)
// for bytes, connections and the next deadline (reply pieces, end of a serial frame, the
// device's tick); nothing spins.
#include "emu/Server.h"

#ifndef _WIN32
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include "emu/Sys.h"

namespace vex::emu {

namespace {

// Monotonic microseconds: every deadline in the loop is on this scale, so changes to the wall
// clock do not move them.
int64_t NowUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

#ifndef _WIN32
std::string SysErr(const std::string& what) { return what + ": " + std::strerror(errno); }

// Only these rates have termios constants here; any other throws, and the constructor calls this
// so a bad rate fails before anything opens.
speed_t BaudConst(int baud) {
  switch (baud) {
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    case 230400:
      return B230400;
    default:
      throw Exception("Unsupported bit rate " + std::to_string(baud));
  }
}

// The loop thread alone drains and writes the master, so it must never block there.
void NonBlock(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }
#else
// no pseudo-terminal on this system: the serial line is refused at construction
void BaudConst(int) {
  throw Exception("The serial line (a pseudo-terminal) is not available on this system");
}
#endif

constexpr int64_t kTickUs = 10000;  // the device's time-driven behaviour runs every 10 ms
// Longest unterminated control line kept before the client is dropped.
constexpr size_t kMaxLine = 4096;

}  // namespace

EmuServer::EmuServer(std::unique_ptr<Device> device, ServerOptions options)
    : dev_(std::move(device)), opt_(std::move(options)), demo_(opt_.demo), rng_(opt_.seed) {
  // Every line option is checked before anything opens; faults given as options are parsed here,
  // so a bad one throws from the constructor.
  if (opt_.serial) BaudConst(opt_.baud);
  if (opt_.parity != 'N' && opt_.parity != 'E' && opt_.parity != 'O')
    throw Exception(std::string("Parity must be N, E or O: ") + opt_.parity);
  if (opt_.dataBits != 7 && opt_.dataBits != 8) throw Exception("Data bits must be 7 or 8");
  if (opt_.stopBits != 1 && opt_.stopBits != 2) throw Exception("Stop bits must be 1 or 2");
  for (const std::string& f : opt_.faults) faults_.Add(ParseFault(f));
}

EmuServer::~EmuServer() { Stop(); }

void EmuServer::Log(const std::string& s) const {
  if (opt_.log) opt_.log(s);
}

// One character is counted as 11 bit times whatever the framing: at 9600 bit/s, 11000000 / 9600 =
// 1145 µs.
int64_t EmuServer::CharUs() const { return 11000000LL / opt_.baud; }

// A frame ends after 3.5 characters of silence; above 19200 bit/s the fixed 1.75 ms of the
// Modbus serial line rules.
int64_t EmuServer::SilenceUs() const { return opt_.baud > 19200 ? 1750 : CharUs() * 7 / 2; }

int EmuServer::Listen(int port, const std::string& addr, int& bound) {
  return sys::ListenTcp(port, addr, bound);
}

#ifndef _WIN32
void EmuServer::OpenPty() {
  ptyMaster_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (ptyMaster_ < 0) throw Exception(SysErr("posix_openpt"));
  char name[128];
  if (grantpt(ptyMaster_) < 0 || unlockpt(ptyMaster_) < 0 || ptsname_r(ptyMaster_, name, sizeof name) != 0)
    throw Exception(SysErr("pseudo-terminal"));
  ptyPath_ = name;
  // Keep the slave side open ourselves: the master then never sees a hang-up when a
  // client closes the port, and the line settings stay readable.
  ptySlave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (ptySlave_ < 0) throw Exception(SysErr("open " + ptyPath_));
  // Settings go on the slave side; raw mode turns off line editing, echo and character translation
  // so Modbus bytes pass unchanged, and the framing comes from the options.
  termios t{};
  tcgetattr(ptySlave_, &t);
  cfmakeraw(&t);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  t.c_cflag |= CLOCAL | CREAD | (opt_.dataBits == 7 ? CS7 : CS8);
  if (opt_.parity != 'N') t.c_cflag |= PARENB;
  if (opt_.parity == 'O') t.c_cflag |= PARODD;
  if (opt_.stopBits == 2) t.c_cflag |= CSTOPB;
  cfsetispeed(&t, BaudConst(opt_.baud));
  cfsetospeed(&t, BaudConst(opt_.baud));
  if (tcsetattr(ptySlave_, TCSANOW, &t) < 0) throw Exception(SysErr("tcsetattr " + ptyPath_));
  // Only the master is read and written by the loop, so only it is switched to non-blocking here.
  NonBlock(ptyMaster_);
}

// Both ends of a pseudo-terminal share one set of line settings: what the master program
// set on its side is what we read here. A master at another rate or framing gets no
// valid answer, as on a real line. The Linux pseudo-terminal keeps the rate, the stop bits
// and the odd-parity bit but always reports 8 data bits without parity enable, so even
// parity cannot be told from none there.
bool EmuServer::LineMatches() const {
  termios t{};
  // When the settings cannot be read the frame is accepted. Only the output speed, odd parity and
  // stop bits are compared; data bits and parity enable are not, for the reason above.
  if (tcgetattr(ptySlave_, &t) < 0) return true;
  if (cfgetospeed(&t) != BaudConst(opt_.baud)) return false;
  if (((t.c_cflag & PARODD) != 0) != (opt_.parity == 'O')) return false;
  return ((t.c_cflag & CSTOPB) != 0) == (opt_.stopBits == 2);
}
#else
void EmuServer::OpenPty() { BaudConst(opt_.baud); }
bool EmuServer::LineMatches() const { return false; }
#endif

void EmuServer::Open() {
  // A second call does nothing.
  if (running_) return;
#ifdef _WIN32
  if (opt_.controlStdin)
    throw Exception("Control on standard input is not available on this system: use --control");
#endif
  // The wake pair exists before anything else so RequestStop and Control can interrupt a poll.
  sys::WakePair(wake_);
  try {
    if (opt_.tcpPort >= 0) tcpListen_ = Listen(opt_.tcpPort, opt_.bindAddr, tcpPort_);
    // The control port listens on loopback only, whatever bindAddr says.
    if (opt_.controlPort >= 0) ctlListen_ = Listen(opt_.controlPort, "127.0.0.1", controlPort_);
    if (opt_.serial) OpenPty();
  } catch (...) {
    // A failure closes whatever was opened so far and rethrows.
    CloseAll();
    throw;
  }
  stdinOpen_ = opt_.controlStdin;
  // The first demo toggle comes 200 ms after opening.
  nextDemoUs_ = NowUs() + 200000;
  {
    // a device that reports its own network address reports the one it is listening on
    std::lock_guard<std::mutex> lock(dev_->Mutex());
    std::string reply;
    try {
      dev_->Control("address", opt_.bindAddr.empty() ? "0.0.0.0" : opt_.bindAddr, reply);
    } catch (const std::exception&) {
      // a listening name rather than an address: the device keeps its loopback address
    }
  }
  running_ = true;
}

void EmuServer::Start() {
  // Runs the loop on its own thread; Run uses the calling thread instead.
  if (thread_.joinable()) return;
  Open();
  thread_ = std::thread([this] { Loop(); });
}

void EmuServer::Run() {
  if (!running_) Open();
  Loop();
}

void EmuServer::RequestStop() {
  // running_ is cleared before the wake byte so the loop, woken from poll, sees it and leaves.
  running_ = false;
  if (wake_[1] >= 0) {
    const char c = 1;
    [[maybe_unused]] long n = sys::Send(wake_[1], &c, 1);
  }
}

void EmuServer::Stop() {
  // The loop thread is joined first, then a waiting scenario is released through scnStop_ and the
  // condition variable and joined; descriptors close only when neither thread can use them.
  RequestStop();
  if (thread_.joinable()) thread_.join();
  {
    std::lock_guard<std::mutex> lock(scnMtx_);
    scnStop_ = true;
  }
  scnCv_.notify_all();
  if (scenario_.joinable()) scenario_.join();
  CloseAll();
}

void EmuServer::CloseAll() {
  for (Client& c : clients_) sys::Close(c.fd);
  clients_.clear();
  out_.clear();
  // Each descriptor is set to -1 after closing, so a later call (Stop after a failed Open, the
  // destructor after Stop) does not close it again.
  for (int* fd : {&tcpListen_, &ctlListen_, &ptyMaster_, &ptySlave_, &wake_[0], &wake_[1]})
    if (*fd >= 0) sys::Close(*fd), *fd = -1;
}

void EmuServer::DropClient(int fd) {
  // Removes the client and its unsent replies. Erasing from clients_ destroys the Client, so
  // callers holding a reference to it must stop using it.
  sys::Close(fd);
  clients_.erase(
      std::remove_if(clients_.begin(), clients_.end(), [fd](const Client& c) { return c.fd == fd; }),
      clients_.end());
  out_.erase(std::remove_if(out_.begin(), out_.end(), [fd](const Out& o) { return o.fd == fd; }), out_.end());
}

void EmuServer::Queue(int fd, const ReplyPlan& plan, bool paced, int64_t nowUs) {
  // Each piece is due after its pause, counted from the previous piece's due time; on a paced line
  // that piece's transmit time is added too. At 9600 bit/s, 5 bytes then a 10 ms pause and 3
  // bytes: due now and now + 10000 + 5 * 1145 = now + 15725 µs; unpaced, now + 10000. A piece
  // without bytes only adds its pause.
  int64_t due = nowUs;
  for (const Piece& p : plan.pieces) {
    due += static_cast<int64_t>(p.pauseMs) * 1000;
    if (!p.bytes.empty()) out_.push_back(Out{fd, p.bytes, due, paced, 0, 0});
    // the next piece's pause counts from the end of this one on a paced line
    if (paced) due += static_cast<int64_t>(p.bytes.size()) * CharUs();
  }
}

// Writes what is due; on a paced line only as many bytes as the line could have carried.
void EmuServer::Flush(int64_t nowUs) {
  std::vector<int> busy;  // a connection writes its pieces in order
  for (auto it = out_.begin(); it != out_.end();) {
    Out& o = *it;
    // An entry goes only when due and when no earlier entry of its descriptor still waits;
    // otherwise its descriptor is marked busy so later entries stay behind it.
    if (std::find(busy.begin(), busy.end(), o.fd) != busy.end() || nowUs < o.dueUs) {
      busy.push_back(o.fd);
      ++it;
      continue;
    }
    if (o.startUs == 0) o.startUs = nowUs;
    size_t allowed = o.data.size();
    // Paced: the bytes the line could have carried since this entry started, plus the one now
    // starting. At 9600 bit/s, 2500 µs after start: 2500 / 1145 + 1 = 3 bytes.
    if (o.paced) allowed = std::min(allowed, static_cast<size_t>((nowUs - o.startUs) / CharUs() + 1));
    bool lost = false;
    if (allowed > o.sent) {
      const long n = sys::Send(o.fd, o.data.data() + o.sent, allowed - o.sent);
      if (n > 0) {
        o.sent += static_cast<size_t>(n);
      } else if (n < 0 && !sys::WouldBlock()) {
        lost = true;  // the peer is gone
      } else if (n < 0 && o.fd == ptyMaster_) {
        lost = true;  // nobody reads the line: the bytes fall on the floor
        Log("serial reply lost: nobody reads the line");
      }
    }
    // A zero return, or would-block on a socket, keeps the entry for another try.
    if (lost || o.sent >= o.data.size()) {
      it = out_.erase(it);
      continue;
    }
    // on a paced line the next byte goes at its character time; a full buffer is tried again
    // a little later (10 ms for a socket whose reader lags)
    if (o.paced && o.sent == allowed)
      o.dueUs = o.startUs + static_cast<int64_t>(o.sent) * CharUs();
    else
      o.dueUs = nowUs + (o.paced ? CharUs() : 10000);
    busy.push_back(o.fd);
    ++it;
  }
}

void EmuServer::OnPtyReadable(int64_t nowUs) {
  char buf[512];
  for (;;) {
    // Reads until the non-blocking master has nothing more.
    const long n = sys::Recv(ptyMaster_, buf, sizeof buf);
    if (n <= 0) break;
    rtuIn_.append(buf, static_cast<size_t>(n));
    // on a paced line the bytes are still on the wire: the last one ends its character
    // times after the line became busy with them
    rtuLastUs_ = opt_.pace ? std::max(rtuLastUs_, nowUs) + n * CharUs() : nowUs;
  }
  // Only the last 512 bytes are kept, so a stream without pauses cannot grow the buffer without
  // bound.
  if (rtuIn_.size() > 512) rtuIn_.erase(0, rtuIn_.size() - 512);  // line noise
}

void EmuServer::OnRtuFrame() {
  const ByteStr frame = std::move(rtuIn_);
  // Cleared after the move so the next frame starts from empty.
  rtuIn_.clear();
  // Checked for every frame, as the master program can change its line settings at any time.
  if (!LineMatches()) {
    Log("serial frame ignored: line settings differ from the device's");
    return;
  }
  const ReplyPlan plan = HandleRtuFrame(*dev_, faults_, frame);
  // Paced output when opt_.pace is set.
  Queue(ptyMaster_, plan, opt_.pace, NowUs());
}

void EmuServer::OnTcpData(Client& c) {
  while (c.in.size() >= 6) {
    // Modbus TCP header: bytes 4..5 hold the big-endian count of the unit byte and PDU, so a frame
    // is 6 + len bytes. Several frames in one read are handled in turn; a partial one waits for
    // more data.
    const size_t len = static_cast<uint8_t>(c.in[4]) << 8 | static_cast<uint8_t>(c.in[5]);
    if (len < 2 || len > 254) {  // not Modbus TCP: give up on this connection
      // Returning right after DropClient matters: c is destroyed by it.
      DropClient(c.fd);
      return;
    }
    if (c.in.size() < 6 + len) return;
    const ByteStr frame = c.in.substr(0, 6 + len);
    c.in.erase(0, 6 + len);
    const ReplyPlan plan = HandleTcpFrame(*dev_, faults_, frame, opt_.units);
    if (plan.dropConnection) {
      DropClient(c.fd);
      return;
    }
    // TCP replies are never paced.
    Queue(c.fd, plan, false, NowUs());
  }
}

void EmuServer::OnControlData(Client& c) {
  size_t nl;
  // Each complete line is answered at once, written directly rather than through out_, and the
  // send result is not checked.
  while ((nl = c.in.find('\n')) != std::string::npos) {
    std::string line = c.in.substr(0, nl);
    c.in.erase(0, nl + 1);
    const std::string reply = Execute(line) + "\n";
    [[maybe_unused]] long n = sys::Send(c.fd, reply.data(), reply.size());
  }
  // Checked after whole lines are removed, so only an unterminated tail over kMaxLine drops the
  // client.
  if (c.in.size() > kMaxLine) DropClient(c.fd);
}

void EmuServer::Loop() {
  int64_t nextTick = NowUs();
  while (running_) {
    // Rebuilt every round, as clients come and go and stdin may close.
    std::vector<sys::PollFd> fds;
    fds.push_back({wake_[0], sys::kIn, 0});
    if (tcpListen_ >= 0) fds.push_back({tcpListen_, sys::kIn, 0});
    if (ctlListen_ >= 0) fds.push_back({ctlListen_, sys::kIn, 0});
    if (ptyMaster_ >= 0) fds.push_back({ptyMaster_, sys::kIn, 0});
    if (stdinOpen_) fds.push_back({0, sys::kIn, 0});
    for (const Client& c : clients_) fds.push_back({c.fd, sys::kIn, 0});

    int64_t now = NowUs();
    // The wait ends at the earliest of the next tick, the end of the serial frame (last byte plus
    // the silence: 4007 µs at 9600 bit/s, 1750 µs above 19200), the next noise byte, the head of
    // each connection's queue and the next demo toggle; never later than nextTick, so the loop
    // wakes at least every 10 ms.
    int64_t deadline = nextTick;
    if (!rtuIn_.empty()) deadline = std::min(deadline, rtuLastUs_ + SilenceUs());
    int chatterMs = 0;
    if (ptyMaster_ >= 0) {
      // faults_ is read under the device mutex because Execute changes it under that lock,
      // possibly from the scenario thread.
      std::lock_guard<std::mutex> lock(dev_->Mutex());
      chatterMs = faults_.ChatterMs();
    }
    if (chatterMs > 0) deadline = std::min(deadline, std::max(nextNoiseUs_, now));
    std::vector<int> first;  // only the head of each connection's queue can be written
    for (const Out& o : out_) {
      if (std::find(first.begin(), first.end(), o.fd) != first.end()) continue;
      first.push_back(o.fd);
      deadline = std::min(deadline, o.dueUs);
    }
    if (demo_) deadline = std::min(deadline, nextDemoUs_);
    const int64_t waitUs = std::max<int64_t>(0, deadline - now);
    // A poll error ends the loop.
    if (sys::Poll(fds, waitUs) < 0) break;
    now = NowUs();

    for (const sys::PollFd& p : fds) {
      if (!p.revents) continue;
      if (p.fd == wake_[0]) {
        char b[64];
        // Drained so the wake descriptor does not stay readable and make every poll return at
        // once.
        while (sys::Recv(wake_[0], b, sizeof b) > 0) {
        }
      } else if (p.fd == tcpListen_ || p.fd == ctlListen_) {
        const int fd = sys::Accept(p.fd);
        // The listener decides whether the new client speaks control lines or Modbus TCP.
        if (fd >= 0) clients_.push_back(Client{fd, {}, p.fd == ctlListen_});
      } else if (p.fd == ptyMaster_) {
        OnPtyReadable(now);
      } else if (p.fd == 0) {
        char b[512];
        const long n = sys::Recv(0, b, sizeof b);
        if (n <= 0) {
          // End of stream or an error on stdin stops watching it; the server keeps running.
          stdinOpen_ = false;
          continue;
        }
        stdinBuf_.append(b, static_cast<size_t>(n));
        size_t nl;
        while ((nl = stdinBuf_.find('\n')) != std::string::npos) {
          const std::string line = stdinBuf_.substr(0, nl);
          stdinBuf_.erase(0, nl + 1);
          const std::string reply = Execute(line) + "\n";
          // Replies to commands from standard input go to standard output.
          [[maybe_unused]] long w = sys::Send(1, reply.data(), reply.size());
        }
      } else {
        // Looked up again each time: a handler earlier in this round may have dropped this client,
        // and accepting may have moved clients_ in memory.
        auto it =
            std::find_if(clients_.begin(), clients_.end(), [&](const Client& c) { return c.fd == p.fd; });
        if (it == clients_.end()) continue;
        char b[1024];
        const long n = sys::Recv(p.fd, b, sizeof b);
        if (n <= 0) {
          // A would-block read is ignored; end of stream or a real error drops the client.
          if (n == 0 || !sys::WouldBlock()) DropClient(p.fd);
          continue;
        }
        it->in.append(b, static_cast<size_t>(n));
        if (it->control)
          OnControlData(*it);
        else
          OnTcpData(*it);
      }
    }
    // Checked after input handling, so bytes that arrived this round extend the frame before it is
    // judged complete.
    if (!rtuIn_.empty() && now - rtuLastUs_ >= SilenceUs()) OnRtuFrame();
    if (now >= nextTick) {
      std::lock_guard<std::mutex> lock(dev_->Mutex());
      // The device gets milliseconds on the same monotonic scale.
      dev_->Tick(now / 1000);
      nextTick = now + kTickUs;
    }
    if (demo_ && now >= nextDemoUs_) {
      std::lock_guard<std::mutex> lock(dev_->Mutex());
      const int inputs = dev_->Info().inputs;
      // Demo mode flips one random input, then waits 0.5 to 2.5 s; a device without inputs only
      // reschedules.
      if (inputs > 0) {
        const int n = std::uniform_int_distribution<int>(1, inputs)(rng_);
        dev_->SetInput(n, !dev_->Input(n));
      }
      nextDemoUs_ = now + std::uniform_int_distribution<int64_t>(500000, 2500000)(rng_);
    }
    if (chatterMs > 0 && now >= nextNoiseUs_) Chatter(now, chatterMs);
    // Fresh time, since the handling above may have taken a while.
    Flush(NowUs());
  }
}

// A noise byte on the idle serial line: not while a reply is being sent or a request is
// being received.
void EmuServer::Chatter(int64_t nowUs, int gapMs) {
  // The next noise is scheduled even when this one is skipped, so noise only pauses.
  nextNoiseUs_ = nowUs + static_cast<int64_t>(gapMs) * 1000;
  if (!rtuIn_.empty()) return;
  for (const Out& o : out_)
    if (o.fd == ptyMaster_ && o.dueUs <= nowUs + CharUs()) return;
  static const char kNoise[] = {'\xFF', '\x00', '\x5A', '\xF0', '\x81'};
  // Bytes are sent in turn from the fixed table, wrapping at its end.
  const char b = kNoise[noiseAt_++ % sizeof kNoise];
  [[maybe_unused]] const long n = sys::Send(ptyMaster_, &b, 1);
}

// ---- control ----

std::string EmuServer::Control(const std::string& line) {
  const std::string r = Execute(line);
  // The loop is woken so it recomputes its deadlines, e.g. after "demo on".
  if (running_ && wake_[1] >= 0) {  // let the loop re-read its deadlines (demo switched on ...)
    const char c = 1;
    [[maybe_unused]] long n = sys::Send(wake_[1], &c, 1);
  }
  return r;
}

std::string EmuServer::Execute(const std::string& raw) {
  std::string line = raw;
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  std::istringstream in(line);
  std::string cmd;
  in >> cmd;
  std::string rest;
  std::getline(in, rest);
  rest.erase(0, rest.find_first_not_of(' ') == std::string::npos ? rest.size() : rest.find_first_not_of(' '));
  try {
    // Blank lines and lines starting with '#' succeed without doing anything, so scenario files
    // can hold comments.
    if (cmd.empty() || cmd[0] == '#') return "ok";
    if (cmd == "help")
      return "ok commands: set N|all, clear N|all, toggle N, inputs, key reset|horn|test|ack|untest|N, "
             "fault <kind> [fn= reg= nth= every= times= ms= at= code= bytes=], faults, faults clear, "
             "restart, state, demo on|off, run FILE, quit; annunciators: output3 on|off, dx on|off, "
             "raw N|all V|auto, frontend NAME V|auto, osc NAME V|auto; rack modules: slot N TYPE, outfault N "
             "on|off|clear, irig on|off, stream N|full; "
             "rack RTU: address A.B.C.D, errors NAME=V ...|clear, "
             "system N, irig N, erase fail|ok, socket N state= remote= trn= port= ident= operator= protocol= "
             "count= errors=";
    // Every command below runs under the device mutex; an exception from any of them becomes an
    // "error: ..." reply.
    std::lock_guard<std::mutex> lock(dev_->Mutex());
    Device& d = *dev_;
    auto input = [&](const std::string& s) {
      int64_t n = 0;
      // Accepts only numbers 1..inputs of this device.
      if (!TryStrToInt(s, n) || n < 1 || n > d.Info().inputs)
        throw Exception("Input out of range [1.." + std::to_string(d.Info().inputs) + "]: " + s);
      return static_cast<int>(n);
    };
    if (cmd == "set" || cmd == "clear") {
      if (rest == "all") {
        for (int n = 1; n <= d.Info().inputs; ++n) d.SetInput(n, cmd == "set");
      } else {
        d.SetInput(input(rest), cmd == "set");
      }
      return "ok";
    }
    if (cmd == "toggle") {
      const int n = input(rest);
      d.SetInput(n, !d.Input(n));
      return "ok";
    }
    if (cmd == "inputs") {
      std::string s = "ok";
      for (int n = 1; n <= d.Info().inputs; ++n)
        if (d.Input(n)) s += " " + std::to_string(n);
      return s;
    }
    if (cmd == "key") {
      // Vex215 takes 0x11 * k (test gives 0x33), other models 0x80 + k (test gives 0x83); anything
      // else must be an input number. The code goes to holding register 15 after a zero write
      // whose result is ignored; only the second write's exception is reported.
      const bool first = d.Info().model == Model::Vex215;
      static const std::pair<const char*, int> keys[] = {
          {"reset", 1}, {"horn", 2}, {"test", 3}, {"ack", 4}, {"untest", 5}};
      int code = -1;
      for (const auto& [name, k] : keys)
        if (rest == name) code = first ? 0x11 * k : 0x80 + k;
      if (code < 0) code = input(rest);
      const uint16_t zero = 0, word = static_cast<uint16_t>(code);
      d.WriteRegs(Space::Holding, 15, 1, &zero);
      if (int r = d.WriteRegs(Space::Holding, 15, 1, &word)) return "error: exception " + std::to_string(r);
      return "ok";
    }
    if (cmd == "fault") {
      if (rest == "clear") {
        faults_.Clear();
        return "ok";
      }
      faults_.Add(ParseFault(rest));
      return "ok";
    }
    if (cmd == "faults") {
      if (rest == "clear") {
        faults_.Clear();
        return "ok";
      }
      std::string s = "ok";
      for (const Fault& f : faults_.List()) s += " [" + FaultText(f) + "]";
      return s;
    }
    if (cmd == "restart") {
      d.Restart();
      return "ok";
    }
    if (cmd == "state") {
      static const char* cfg[] = {"?", "Good", "Saved", "?", "Edited"};
      // The configuration state indexes cfg with values above 4 taken as 4.
      return "ok model=" + d.Info().key + " boot=" + std::to_string(d.BootState()) + " app=$" +
             IntToHex(d.AppId(), 4) + " config=" + cfg[std::min<int>(d.CfgState(), 4)] +
             " slave=" + std::to_string(d.Cfg(14));
    }
    if (cmd == "demo") {
      if (rest != "on" && rest != "off") throw Exception("demo on|off");
      demo_ = rest == "on";
      return "ok";
    }
    if (cmd == "run") {
      if (rest.empty()) throw Exception("Scenario file name missing");
      RunScenario(rest);
      return "ok";
    }
    if (cmd == "wait") throw Exception("\"wait\" belongs in a scenario file");
    if (cmd == "quit") {
      // Only clears running_: from a scenario or stdin the loop leaves at its next wake, at most a
      // tick later; Control wakes it at once.
      running_ = false;
      return "ok";
    }
    // Commands the server does not know go to the model's own Control; a false return means
    // unknown.
    if (std::string reply; d.Control(cmd, rest, reply)) return reply;
    throw Exception("Unknown command \"" + cmd + "\" (try help)");
  } catch (const std::exception& e) {
    return std::string("error: ") + e.what();
  }
}

void EmuServer::RunScenario(const std::string& path) {
  // The file is read whole before the thread starts, so an unreadable file fails the "run" command
  // itself; one scenario runs at a time, and a finished thread is joined before a new one starts.
  // The thread's own Execute calls wait for the device mutex held by the caller of this "run".
  std::ifstream f(path);
  if (!f) throw Exception("Cannot open scenario \"" + path + "\"");
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  if (scenarioBusy_) throw Exception("A scenario is already running");
  if (scenario_.joinable()) scenario_.join();
  scenarioBusy_ = true;
  scenario_ = std::thread([this, lines, path] {
    int no = 0;
    for (const std::string& l : lines) {
      ++no;
      std::istringstream in(l);
      std::string cmd;
      in >> cmd;
      // Waits the given milliseconds but ends the scenario at once when Stop sets scnStop_; a
      // missing or negative count ends it with a log line.
      if (cmd == "wait") {
        int64_t ms = 0;
        std::string arg;
        in >> arg;
        if (!TryStrToInt(arg, ms) || ms < 0) {
          Log(path + ":" + std::to_string(no) + ": wait needs milliseconds");
          break;
        }
        std::unique_lock<std::mutex> lock(scnMtx_);
        if (scnCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return scnStop_; })) break;
        continue;
      }
      const std::string r = Execute(l);
      // The first failing line is logged with file and line number and ends the scenario.
      if (r.rfind("error", 0) == 0) {
        Log(path + ":" + std::to_string(no) + ": " + r);
        break;
      }
    }
    // Cleared however the scenario ended, so a new "run" is accepted.
    scenarioBusy_ = false;
  });
}

}  // namespace vex::emu
