// Transactions of the hub: the raw exchange on either transport, Modbus framing and reply
// checks, and the typed register and coil operations with their console echo.
#include "comm/Ports.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "comm/Link.h"
#include "comm/ReplyEnd.h"

namespace vex {

namespace {

constexpr size_t kFrameMax = 255;           // frames are at most 255 bytes
constexpr int kReadChunk = 250;             // bytes taken from the serial input per pass
constexpr unsigned kLateTransactions = 16;  // TCP replies this many transactions old are late ones

void PutByte(ByteStr& s, unsigned b) { s += static_cast<char>(b & 0xFF); }
void PutWord(ByteStr& s, unsigned w) {
  PutByte(s, w >> 8);
  PutByte(s, w);
}
unsigned Byte(std::string_view s, size_t i) { return static_cast<uint8_t>(s[i]); }
unsigned Word(std::string_view s, size_t i) { return (Byte(s, i) << 8) | Byte(s, i + 1); }
void Cut(ByteStr& s) {
  if (s.size() > kFrameMax) s.resize(kFrameMax);
}
// c big-endian words from p into v, four at a time with the bytes of each swapped in place.
void UnpackWords(const char* p, int c, uint16_t* v) {
  constexpr bool swap = std::endian::native == std::endian::little;
  int i = 0;
  for (; i + 4 <= c; i += 4) {
    uint64_t w;
    std::memcpy(&w, p + 2 * i, 8);
    if constexpr (swap) w = (w & 0x00FF00FF00FF00FFu) << 8 | ((w >> 8) & 0x00FF00FF00FF00FFu);
    std::memcpy(v + i, &w, 8);
  }
  for (; i < c; ++i) {
    uint16_t w;
    std::memcpy(&w, p + 2 * i, 2);
    if constexpr (swap) w = static_cast<uint16_t>(w << 8 | w >> 8);
    v[i] = w;
  }
}
std::string Hex4(unsigned v) { return "0x" + IntToHex(v & 0xFFFF, 4); }

}  // namespace

TPorts1::TPorts1() = default;

TPorts1::~TPorts1() {
  // the owner is going away: no more events into it
  ClientSocket1.OnConnect = nullptr;
  ClientSocket1.OnDisconnect = nullptr;
  ClientSocket1.OnError = nullptr;
  ClientSocket1.Close();
  Comm1.Close();
}

void TPorts1::ShowFrame(TConsoleText which, const char* tag, const ByteStr& s) {
  const std::string hex = Str255toHex(s);
  SetText(which, hex);
  Log(std::string(tag) + "[" + std::to_string(s.size()) + "]= " + hex);
}

std::chrono::nanoseconds TPorts1::IdleTime() const {
  return std::max<std::chrono::nanoseconds>(std::chrono::milliseconds(IdleMs), Comm1.CharTime() * 7 / 2);
}

namespace {

// The longest serial reply frame (CRC included) a request frame can get.
size_t LongestReply(const ByteStr& f) {
  if (f.size() < 2) return kFrameMax;
  size_t n = kFrameMax;
  switch (Byte(f, 1)) {
    case 0x01:
    case 0x02:
      if (f.size() >= 6) n = 5 + (Word(f, 4) + 7) / 8;
      break;
    case 0x03:
    case 0x04:
      if (f.size() >= 6) n = 5 + 2 * Word(f, 4);
      break;
    case 0x05:
    case 0x06:
    case 0x08:
    case 0x0F:
    case 0x10:
      n = 8;
      break;
    case 0x14:  // file record or event log: count in byte 9, at most 7 bytes around the data
      if (f.size() >= 9) n = 7 + Byte(f, 8);
      break;
    case 0x15:
      n = 10;
      break;
  }
  return std::min(n, kFrameMax);
}

}  // namespace

void TPorts1::Discard(const ByteStr& stale) {
  if (stale.empty()) return;
  Log("Discarded[" + std::to_string(stale.size()) + "]= " + Str255toHex(stale.substr(0, kFrameMax)));
}

void TPorts1::Mismatch(const char* message) {
  LineDirty_ = true;
  FailTime_ = platform::Now();
  throw Exception(message);
}

// After a failed serial exchange (no reply, a bad, short or foreign frame) the reply to it
// may still be on its way: the next request goes only after one more reply window, and what
// arrives meanwhile is read away and logged. A link without failures never waits here.
void TPorts1::RecoverLine(ILink& link) {
  using namespace platform;
  if (!LineDirty_) return;
  LineDirty_ = false;
  const TimePoint until = FailTime_ + std::chrono::duration_cast<platform::Clock::duration>(FailWindow_);
  ByteStr stale;
  uint8_t buf[kFrameMax];
  while (link.Alive()) {
    for (int n; link.Alive() && (n = link.Waiting()) > 0;) {
      const int r = link.Receive(buf, std::min<int>(n, static_cast<int>(kFrameMax)));
      if (r <= 0) break;
      LineTime_ = std::max(LineTime_, Now());
      if (stale.size() < kFrameMax) stale.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(r));
    }
    if (Now() >= until) break;
    if (link.WaitReadable(until) && link.Waiting() <= 0) SleepUntil(until);  // woken without data (hang-up)
  }
  Discard(stale);
}

// Bytes waiting before a serial request belong to no reply of ours (a late end of an earlier
// one, line noise): they are read away and logged, and the request waits until the line has
// been quiet for the idle time, counted from the last byte sent or received. A line that
// keeps chattering is given up on at `giveUp`, and the request goes anyway.
bool TPorts1::AwaitIdleLine(ILink& link, platform::TimePoint giveUp) {
  using namespace platform;
  if (!LinkOverride) LineTime_ = std::max(LineTime_, Comm1.LineTime);
  ByteStr stale;
  uint8_t buf[kFrameMax];
  for (;;) {
    int got = 0;
    for (int n; link.Alive() && (n = link.Waiting()) > 0;) {
      const int r = link.Receive(buf, std::min<int>(n, static_cast<int>(kFrameMax)));
      if (r <= 0) break;
      got += r;
      if (stale.size() < kFrameMax) stale.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(r));
    }
    const TimePoint now = Now();
    if (got > 0) LineTime_ = std::max(LineTime_, now);
    const TimePoint quiet = LineTime_ + std::chrono::duration_cast<Clock::duration>(IdleTime());
    const bool chatter = !stale.empty();  // a chattering line is waited on no longer than giveUp
    if (now >= quiet || (chatter && now >= giveUp) || !link.Alive()) break;
    const TimePoint until = chatter ? std::min(quiet, giveUp) : quiet;
    if (link.WaitReadable(until) && link.Waiting() <= 0) SleepUntil(until);  // woken without data (hang-up)
  }
  Discard(stale);
  return !stale.empty();
}

void TPorts1::DropStale(ILink& link) {
  ByteStr stale;
  uint8_t buf[kFrameMax];
  for (int n; (n = link.Waiting()) > 0;) {
    const int r = link.Receive(buf, std::min<int>(n, static_cast<int>(kFrameMax)));
    if (r <= 0) break;
    if (stale.size() < kFrameMax) stale.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(r));
  }
  Discard(stale);
}

// Sends one frame and collects the reply into ComBuf: the reply is complete after ComTmo ms
// without a byte once something arrived, and is given up when the reply window closes.
// With "Fast reply detection" a reply that is provably complete (its length as the function
// code and byte count, or the TCP header, fix it, and on the serial line its CRC checks) ends
// the exchange early: over TCP at once, on the serial line once the line has stayed quiet for
// the idle time behind it (which the next request waits anyway), so a frame that trails it
// closely makes the reply a bad one, as under the silence rule. With "Suppress echo" the
// request bytes an RS-485 adapter echoes ahead of the reply are dropped; a copy of the request
// that stays alone in the window is the reply itself (0x05, 0x06, 0x08 answer with it).
// On a line with a bit rate, bytes that arrive before the request has left the line cannot
// answer it and are discarded; over TCP a complete frame of another transaction is.
// Blocks in poll() until the next byte or the nearest deadline.
const ByteStr& TPorts1::Exchange(ILink& link, const ByteStr& frame, bool serial, bool shown) {
  using namespace platform;
  ComBuf.clear();
  uint8_t buf[kFrameMax];
  TimePoint w, txEnd{};
  const bool fast = CheckBox5;
  bool echo = serial && CheckBox6 && !frame.empty();  // the request's echo is still expected
  bool echoed = false;                                // a copy of the request was dropped as the echo
  const bool wired = serial && link.Wired();
  ByteStr early;           // bytes that cannot answer this request
  size_t completeLen = 0;  // TCP: a read ended with a whole frame of this length
  std::chrono::nanoseconds guard{};
  if (serial) {
    RecoverLine(link);
    // the wait for an idle line and the reply window share one budget: the window plus the
    // request's own time on the wire (and the reply's, for replies longer than the window)
    const TimePoint start = Now();
    const auto ch = Comm1.CharTime();
    const auto reqWire = static_cast<int64_t>(frame.size()) * ch;
    const auto replyWire = static_cast<int64_t>(LongestReply(frame)) * ch;
    const auto window = std::max<std::chrono::nanoseconds>(
        std::chrono::milliseconds(ComBln), replyWire + std::chrono::milliseconds(ReplyMarginMs));
    const bool chatter = AwaitIdleLine(link, start + std::chrono::duration_cast<Clock::duration>(window / 2));
    FailWindow_ = window;  // a failure of this exchange gives its late reply as long again
    guard = std::min<std::chrono::nanoseconds>(std::chrono::milliseconds(ComTmo), IdleTime());
    const TimePoint sent = Now();
    link.Send(frame);
    txEnd = sent + std::chrono::duration_cast<Clock::duration>(reqWire);
    // on a line that was busy with stray bytes the time spent waiting for it comes off the
    // window, never below the time the longest reply needs behind the request
    w = std::max((chatter ? start : sent) + std::chrono::duration_cast<Clock::duration>(reqWire + window),
                 sent + std::chrono::duration_cast<Clock::duration>(
                            reqWire + replyWire + std::chrono::milliseconds(ReplyMarginMs)));
    if (LinkOverride) LineTime_ = Now() + static_cast<int64_t>(frame.size()) * Comm1.CharTime();
    if (frame.empty()) return ComBuf;
  } else {
    DropStale(link);  // late bytes of an earlier reply are not this reply
    link.Send(frame);
    w = AfterMs(Now(), ComBln);
  }
  TimePoint s{};
  bool look = false;       // input may be waiting: a wait reported it, or the last read filled its chunk
  bool signalled = false;  // the last wait ended because the link reported something
  const int chunk = serial ? kReadChunk : static_cast<int>(kFrameMax);
  for (;;) {
    const TimePoint now = Now();
    // nothing came within the window: what a late wake-up would find now came after it
    if (now > w && ComBuf.empty() && !echoed) break;
    int got = 0;
    // at most 250 of the waiting bytes (over TCP a whole frame: one read per reply); after a
    // wake-up without data an error or hang-up shows here
    if (look && link.Alive()) got = link.Receive(buf, chunk);
    if (got > 0) {
      if (serial) LineTime_ = std::max(LineTime_, now);
      ComBuf.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(got));
      if (echo) {
        const size_t k = std::min(ComBuf.size(), frame.size());
        if (ComBuf.compare(0, k, frame, 0, k) != 0) {
          echo = false;  // not the request: the reply itself
        } else if (ComBuf.size() >= frame.size()) {
          if (shown) Log("Echo[" + std::to_string(frame.size()) + "]= " + Str255toHex(frame));
          ComBuf.erase(0, frame.size());
          echo = false;
          echoed = true;
        }
      }
      if (wired && !echo && now < txEnd) {  // still sending: whatever came is not the reply
        early += ComBuf;
        ComBuf.clear();
      }
      if (!serial) {
        // a whole frame of one of the last earlier transactions (a late reply) is not this one
        const auto older = [&] {
          return ((Word(frame, 0) - Word(ComBuf, 0)) & 0xFFFF) - 1 < kLateTransactions;
        };
        while (ComBuf.size() >= 6 && frame.size() >= 2 && older()) {
          const size_t len = 6 + Word(ComBuf, 4);
          if (ComBuf.size() < len) break;
          early += ComBuf.substr(0, len);
          ComBuf.erase(0, len);
        }
      }
      Cut(ComBuf);
      if (!serial && !completeLen && TcpReplyComplete(ComBuf)) completeLen = ComBuf.size();
      if (!echo && !ComBuf.empty()) {
        s = AfterMs(now, ComTmo);
        if (fast && (serial ? RtuReplyComplete(ComBuf) : TcpReplyComplete(ComBuf))) {
          if (!serial) break;
          s = now + std::chrono::duration_cast<Clock::duration>(guard);
        }
        // a TCP frame its header says is not whole yet (a gateway or a stack may deliver it
        // in parts) is waited for until the window closes, whichever rule ends replies
        if (!serial && TcpReplyShort(ComBuf)) s = w;
      }
    }
    const bool reply = !echo && !ComBuf.empty();  // reply bytes (not a part of the echo) arrived
    if (reply && now > s) break;                  // silence after the reply
    if (now > w) break;                           // reply window closed
    if (!link.Alive()) break;                     // nothing more can come
    if (got == chunk) {                           // more may be waiting already: read on before waiting
      signalled = false;
      continue;
    }
    TimePoint next = (reply && s < w) ? s : w;
    next += std::chrono::microseconds(1);
    if (fast && serial && reply) {
      // the rest of a reply of known length needs its time on the wire: sleep through it
      // rather than wake for every byte (the silence and window deadlines still bound it)
      const int n = RtuReplyLength(ComBuf);
      if (n > static_cast<int>(ComBuf.size()) + 1) {
        const TimePoint due = now + (n - static_cast<int>(ComBuf.size()) - 1) * Comm1.CharTime();
        if (due > now + std::chrono::microseconds(500)) {
          SleepUntil(std::min(due, next));
          signalled = false;
          look = true;
          continue;
        }
      }
    }
    if (signalled && got <= 0) {
      SleepUntil(next);  // the link keeps reporting without data: hung up, wait out the time
      signalled = false;
      look = true;
      continue;
    }
    signalled = link.WaitReadable(next);
    look = signalled;
  }
  // a copy of the request alone in the window: no echo came ahead of it, it is the reply
  if (echoed && ComBuf.empty()) ComBuf = frame;
  // a TCP frame is whole by its header: bytes that came after it in later reads are strays
  if (completeLen && ComBuf.size() > completeLen) {
    early += ComBuf.substr(completeLen);
    ComBuf.resize(completeLen);
  }
  Discard(early);
  if (serial) {
    LineDirty_ = true;  // until the reply has passed every check
    FailTime_ = Now();
  }
  return ComBuf;
}

ByteStr TPorts1::Konus(const ByteStr& s, bool u) { return ByteStr(KonusView(s, u)); }
ByteStr TPorts1::Konus5(const ByteStr& s, bool u) { return ByteStr(Konus5View(s, u)); }
ByteStr TPorts1::ModTxRx(const ByteStr& q, bool u) { return ByteStr(ModTxRxView(q, u)); }

// The nested-call guard keeps ComBuf as it is while ProcessMessages runs, so the view stays
// valid until the caller's next exchange.
std::string_view TPorts1::KonusView(const ByteStr& s, bool u) {
  if (ComBsy) return {};  // a nested call never touches the transport
  ComBsy = true;
  struct BusyReset {
    bool& b;
    ~BusyReset() { b = false; }
  } reset{ComBsy};
  ComBuf.clear();
  const bool shown = Shown(u);
  std::string_view r;
  try {
    if (shown) {
      SetText(TConsoleText::Transmit, "");
      SetText(TConsoleText::Receive, "");
      Error("");
    }
    if (NetworkActive()) {
      r = Konus5View(s, u);
    } else {
      if (shown) ShowFrame(TConsoleText::Transmit, "Tx", s);
      SerialLink serial(Comm1);
      ILink& link = LinkOverride ? *LinkOverride : serial;
      try {
        Exchange(link, s, true, shown);
      } catch (...) {
        if (shown) ShowFrame(TConsoleText::Receive, "Rx", ComBuf);
        throw;
      }
      r = ComBuf;
      if (shown) ShowFrame(TConsoleText::Receive, "Rx", ComBuf);
    }
  } catch (...) {
    if (ProcessMessages) ProcessMessages();
    throw;
  }
  if (ProcessMessages) ProcessMessages();
  return r;
}

std::string_view TPorts1::Konus5View(const ByteStr& s, bool u) {
  const bool shown = Shown(u);
  ++NetTrn;  // wraps to 0 after 65535
  const char head[6] = {static_cast<char>(NetTrn >> 8), static_cast<char>(NetTrn), 0, 0, 0,
                        static_cast<char>(s.size())};
  ByteStr f;
  f.reserve(sizeof head + s.size());
  f.append(head, sizeof head);
  f += s;
  Cut(f);
  if (shown) ShowFrame(TConsoleText::Transmit, "Tx", f);
  TcpLink tcp(ClientSocket1);
  ILink& link = LinkOverride ? *LinkOverride : tcp;
  try {
    Exchange(link, f, false, shown);
  } catch (...) {
    if (shown) ShowFrame(TConsoleText::Receive, "Rx", ComBuf);
    throw;
  }
  const ByteStr& b = ComBuf;
  const char* err = nullptr;
  if (!b.empty()) {
    if (b.size() < 6)
      err = "Packetsize mismatch";  // not even a whole header
    else if (Word(b, 0) != NetTrn)
      err = "Transaction mismatch";
    else if (Word(b, 2) != 0)
      err = "Protocol mismatch";
    else if (Byte(b, 4) != 0 || Byte(b, 5) != ((b.size() - 6) & 0xFF))
      err = "Packetsize mismatch";
  }
  if (shown) ShowFrame(TConsoleText::Receive, "Rx", b);
  if (err) throw Exception(err);
  return b.size() > 6 ? std::string_view(b).substr(6) : std::string_view();
}

std::string_view TPorts1::ModTxRxView(const ByteStr& q, bool u) {
  const bool serial = !NetworkActive();
  ByteStr f;
  if (serial) {
    const uint16_t c = CrcofStr(q);
    f.reserve(q.size() + 2);
    f = q;
    PutByte(f, c);
    PutByte(f, c >> 8);
    Cut(f);
  }
  std::string_view r = KonusView(serial ? f : q, u);
  if (r.empty()) throw Exception("No Response");
  if (r.size() < (serial ? 5u : 3u)) throw Exception("Result too short");
  unsigned crc = 0;
  if (serial) {
    crc = Byte(r, r.size() - 2) + 256 * Byte(r, r.size() - 1);
    r.remove_suffix(2);
  }
  if (q.empty() || r[0] != q[0]) throw Exception("Result adress mismatch");
  if (Byte(r, 1) & 0x80) {
    if (serial && CrcofStr(r) == crc) LineDirty_ = false;  // a whole exception reply: the line is clean
    switch (const unsigned code = Byte(r, 2)) {
      case 1:
        throw Exception("Modbus Undeclared Function");
      case 2:
        throw Exception("Modbus Register not Present");
      case 3:
        throw Exception("Modbus Count Mismatch");
      case 4:
        throw Exception("Modbus Device Busy");
      default:
        throw Exception("Modbus, Unknown Error=$" + IntToHex(code, 2));
    }
  }
  if (q.size() < 2 || r[1] != q[1]) throw Exception("Result command mismatch");
  if (serial && CrcofStr(r) != crc) throw Exception("Result CRC mismatch");
  switch (Byte(q, 1)) {
    case 0x05:
    case 0x06:
    case 0x08:
      break;
    case 0x0F:
    case 0x10:  // the reply carries the address and the count, nothing more
      if (r.size() != 6) Mismatch("Result size mismatch");
      break;
    case 0x14:
    case 0x15:  // the request itself (an echo) is never the reply to a file or log transfer
      if (r == q) Mismatch("Result size mismatch");
      break;
  }
  LineDirty_ = false;
  return r;
}

// ---- console echo of the typed operations ----

void TPorts1::StartGroup(TTestGroup g, bool shown, const std::string& first, const std::string& second) {
  if (!shown) return;
  Group(g).Values.clear();
  SetGroupField(g, TGroupField::Values, "");
  SetGroupField(g, TGroupField::First, first);
  SetGroupField(g, TGroupField::Second, second);
}

template <class F>
void TPorts1::InGroup(TTestGroup g, bool shown, F&& body) {
  auto copy = [&] {
    if (!shown) return;
    SetGroupField(g, TGroupField::Query, Text(TConsoleText::Transmit));
    SetGroupField(g, TGroupField::Result, Text(TConsoleText::Receive));
  };
  try {
    body();
  } catch (...) {
    copy();
    throw;
  }
  copy();
}

// ---- reads ----

void TPorts1::ReadRegs(uint8_t fn, int a, int c, uint16_t* v, bool u, int hexDigits) {
  if (c < 1 || c > 123) throw Exception("Requested read count invalid");
  const bool shown = Shown(u);
  if (shown) StartGroup(TTestGroup::Registers, shown, Hex4(a), std::to_string(c));
  InGroup(TTestGroup::Registers, shown, [&] {
    const char q[6] = {static_cast<char>(ComNod), static_cast<char>(fn),     static_cast<char>(a >> 8),
                       static_cast<char>(a),      static_cast<char>(c >> 8), static_cast<char>(c)};
    const std::string_view r = ModTxRxView(ByteStr(q, sizeof q), u);
    if (Byte(r, 2) != 2u * c) Mismatch("Result count mismatch");
    if (r.size() != 2u * c + 3) Mismatch("Result size mismatch");
    UnpackWords(r.data() + 3, c, v);
    if (!shown) return;
    std::string line;
    if (hexDigits == 8) {
      line = "0x" + IntToHex(v[0] | (uint32_t{v[1]} << 16), 8);
    } else {
      for (int i = 0; i < c; ++i) line += (i ? " " : "") + Hex4(v[i]);
    }
    AddGroupValues(TTestGroup::Registers, line);
  });
}

int TPorts1::ModRead(int a, bool u) {
  uint16_t v = 0;
  ReadRegs(0x03, a, 1, &v, u, 4);
  return v;
}

uint32_t TPorts1::ModReadLong(int a, bool u) {
  uint16_t v[2] = {0, 0};
  ReadRegs(0x03, a, 2, v, u, 8);
  return v[0] | (uint32_t{v[1]} << 16);  // low word in the first register
}

void TPorts1::ModReadMulti(int a, int c, uint16_t* v, bool u) { ReadRegs(0x03, a, c, v, u, 4); }
void TPorts1::ModReadMulti0x04(int a, int c, uint16_t* v, bool u) { ReadRegs(0x04, a, c, v, u, 4); }

void TPorts1::ReadBits(uint8_t fn, uint16_t a, uint16_t c, uint8_t* v, bool u) {
  // over TCP the header leaves room for 1968 bits in one reply
  if (c < 1 || c > 1984 || (NetworkActive() && c > 1968))
    throw Exception("Requested read coil count invalid");
  const bool shown = Shown(u);
  const unsigned bytes = (c + 7u) / 8;
  if (shown) StartGroup(TTestGroup::Coils, shown, Hex4(a), std::to_string(c));
  InGroup(TTestGroup::Coils, shown, [&] {
    ByteStr q;
    PutByte(q, ComNod);
    PutByte(q, fn);
    PutWord(q, a);
    PutWord(q, c);
    ByteStr r = ModTxRx(q, u);
    if (Byte(r, 2) != bytes) Mismatch("Result count mismatch");
    if (r.size() != bytes + 3) Mismatch("Result size mismatch");
    std::string line;
    for (unsigned i = 0; i < bytes; ++i) {
      v[i] = static_cast<uint8_t>(Byte(r, 3 + i));
      line += (i ? " 0x" : "0x") + IntToHex(v[i], 2) + "=" + InttoBin(v[i], 8);
    }
    if (shown) AddGroupValues(TTestGroup::Coils, line);
  });
}

void TPorts1::ModReadCoils(uint16_t a, uint16_t c, uint8_t* v, bool u) { ReadBits(0x01, a, c, v, u); }
void TPorts1::ModReadInputs(uint16_t a, uint16_t c, uint8_t* v, bool u) { ReadBits(0x02, a, c, v, u); }

// ---- writes ----

void TPorts1::ModWriteCoil(uint16_t a, uint8_t v, bool u) {
  const bool shown = Shown(u);
  if (shown) StartGroup(TTestGroup::WriteCoil, shown, Hex4(a), std::to_string(v));
  InGroup(TTestGroup::WriteCoil, shown, [&] {
    ByteStr q;
    PutByte(q, ComNod);
    PutByte(q, 0x05);
    PutWord(q, a);
    PutByte(q, v);
    PutByte(q, 0);
    ModTxRx(q, u);
  });
}

void TPorts1::ModWriteCoil(uint16_t a, bool d, bool u) {
  ModWriteCoil(a, static_cast<uint8_t>(d ? 255 : 0), u);
}

void TPorts1::WriteRegs(TTestGroup g, uint16_t a, const uint16_t* v, uint16_t c, bool u,
                        const std::function<TGroupTexts()>& texts) {
  const bool shown = Shown(u);
  if (shown) {  // the console texts are made only when the console shows them
    const TGroupTexts t = texts();
    StartGroup(g, shown, t.first, t.second);
    if (!t.values.empty()) {
      std::string line;
      for (size_t i = 0; i < t.values.size(); ++i) line += (i ? " " : "") + t.values[i];
      AddGroupValues(g, line);
    }
  }
  InGroup(g, shown, [&] {
    ByteStr q;
    PutByte(q, ComNod);
    PutByte(q, 0x10);
    PutWord(q, a);
    PutWord(q, c);
    PutByte(q, 2u * c);
    for (unsigned i = 0; i < c; ++i) PutWord(q, v[i]);
    ModTxRx(q, u);
  });
}

void TPorts1::ModWrite(uint16_t a, uint16_t d, bool u) {
  WriteRegs(TTestGroup::WriteReg, a, &d, 1, u, [&] { return TGroupTexts{Hex4(a), Hex4(d), {}}; });
}

void TPorts1::ModWrite2(uint16_t a, uint16_t d1, uint16_t d2, bool u) {
  const uint16_t v[2] = {d1, d2};
  WriteRegs(TTestGroup::WriteMulti, a, v, 2, u, [&] {
    return TGroupTexts{Hex4(a), "2", {Hex4(d1), Hex4(d2)}};
  });
}

void TPorts1::ModWrite4(uint16_t a, uint16_t d1, uint16_t d2, uint16_t d3, uint16_t d4, bool u) {
  const uint16_t v[4] = {d1, d2, d3, d4};
  WriteRegs(TTestGroup::WriteMulti, a, v, 4, u, [&] {
    return TGroupTexts{Hex4(a), "4", {Hex4(d1), Hex4(d2), Hex4(d3), Hex4(d4)}};
  });
}

void TPorts1::ModWriteLong(uint32_t a, uint32_t d, bool u) {
  const uint16_t v[2] = {static_cast<uint16_t>(d & 0xFFFF), static_cast<uint16_t>(d >> 16)};
  WriteRegs(TTestGroup::WriteMulti, static_cast<uint16_t>(a), v, 2, u, [&] {
    return TGroupTexts{Hex4(a), "2", {"0x" + IntToHex(d, 8)}};
  });
}

void TPorts1::ModWriteMulti(uint16_t a, uint16_t c, const uint16_t* v, bool u) {
  // over TCP the header leaves room for 121 registers in one request
  if (c < 1 || c > 123 || (NetworkActive() && c > 121)) throw Exception("Requested write count invalid");
  WriteRegs(TTestGroup::WriteMulti, a, v, c, u, [&] {
    TGroupTexts t{Hex4(a), std::to_string(c), {}};
    for (unsigned i = 0; i < c; ++i) t.values.push_back(Hex4(v[i]));
    return t;
  });
}

uint16_t TPorts1::ModEcho(uint16_t a, uint16_t d, bool u) {
  const bool shown = Shown(u);
  uint16_t e = 0;
  InGroup(TTestGroup::Echo, shown, [&] {
    ByteStr q;
    PutByte(q, ComNod);
    PutByte(q, 0x08);
    PutWord(q, a);
    PutWord(q, d);
    ByteStr r = ModTxRx(q, u);
    if (r.size() != 6) Mismatch("Result size mismatch");
    e = static_cast<uint16_t>(Word(r, 4));
    if (e != d) Mismatch("Result echo mismatch");
    if (shown) SetGroupField(TTestGroup::Echo, TGroupField::Second, Hex4(e));
  });
  return e;
}

}  // namespace vex
