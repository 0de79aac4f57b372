// Modbus request handling of the simulated devices.
#include "emu/Slave.h"

#include <algorithm>
#include <sstream>

namespace vex::emu {

namespace {

// Reads two bytes at i and i+1 as one big-endian word, for example 0x12, 0x34 gives 0x1234; the
// caller must make sure i+1 is inside s.
uint16_t Be16(const ByteStr& s, size_t i) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[i]) << 8 | static_cast<uint8_t>(s[i + 1]));
}
void Put16(ByteStr& s, uint16_t v) {
  s.push_back(static_cast<char>(v >> 8));
  s.push_back(static_cast<char>(v & 0xFF));
}
// Builds a Modbus exception reply by setting the high bit of the function code, so function 0x03
// with code r becomes 0x83, r.
ByteStr Ex(uint8_t fn, int code) { return ByteStr{static_cast<char>(fn | 0x80), static_cast<char>(code)}; }

// The request is function, start address and count, five bytes in all. The 125 limit keeps the
// byte count 2*c within one byte (at most 250).
ByteStr ReadRegs(Device& d, Space s, const ByteStr& p) {
  const auto fn = static_cast<uint8_t>(p[0]);
  if (p.size() != 5) return Ex(fn, exValue);
  const uint16_t a = Be16(p, 1), c = Be16(p, 3);
  if (c < 1 || c > 125) return Ex(fn, exValue);
  std::vector<uint16_t> v(c);
  // A nonzero result from the device is sent back as the exception code.
  if (int r = d.ReadRegs(s, a, c, v.data())) return Ex(fn, r);
  ByteStr out{static_cast<char>(fn), static_cast<char>(2 * c)};
  for (uint16_t w : v) Put16(out, w);
  return out;
}

ByteStr ReadBits(Device& d, Space s, const ByteStr& p) {
  const auto fn = static_cast<uint8_t>(p[0]);
  if (p.size() != 5) return Ex(fn, exValue);
  const uint16_t a = Be16(p, 1), c = Be16(p, 3);
  // At most 2000 bits, so the byte count (c+7)/8 is at most 250 and fits in one byte.
  if (c < 1 || c > 2000) return Ex(fn, exValue);
  std::vector<bool> v;
  if (int r = d.ReadBits(s, a, c, v)) return Ex(fn, r);
  ByteStr out{static_cast<char>(fn), static_cast<char>((c + 7) / 8)};
  out.append((c + 7) / 8, '\0');
  // Bits are packed from the lowest bit up: bit i goes to data byte i/8, bit i%8, so c=10 gives
  // two data bytes with bits 8 and 9 in the low bits of the second.
  for (uint16_t i = 0; i < c; ++i)
    if (v[i]) out[2 + i / 8] = static_cast<char>(out[2 + i / 8] | (1 << (i % 8)));
  return out;
}

ByteStr WriteCoil(Device& d, const ByteStr& p) {
  if (p.size() != 5) return Ex(0x05, exValue);
  const uint16_t a = Be16(p, 1), v = Be16(p, 3);
  // Only 0xFF00 (on) and 0x0000 (off) are accepted; any other value is an exception, not a write.
  if (v != 0xFF00 && v != 0x0000) return Ex(0x05, exValue);
  if (int r = d.WriteBits(Space::Coil, a, {v == 0xFF00})) return Ex(0x05, r);
  // On success the reply is the request itself.
  return p;
}

ByteStr WriteReg(Device& d, const ByteStr& p) {
  if (p.size() != 5) return Ex(0x06, exValue);
  const uint16_t a = Be16(p, 1), v = Be16(p, 3);
  if (int r = d.WriteRegs(Space::Holding, a, 1, &v)) return Ex(0x06, r);
  return p;
}

ByteStr WriteCoils(Device& d, const ByteStr& p) {
  if (p.size() < 6) return Ex(0x0F, exValue);
  const uint16_t a = Be16(p, 1), c = Be16(p, 3);
  const auto n = static_cast<uint8_t>(p[5]);
  // n must equal ceil(c/8) and the frame must carry exactly n data bytes; c=10 needs n=2 and a
  // frame of 8 bytes. The 1968 limit keeps n at 246 or less.
  if (c < 1 || c > 1968 || n != (c + 7) / 8 || p.size() != 6u + n) return Ex(0x0F, exValue);
  std::vector<bool> v(c);
  for (uint16_t i = 0; i < c; ++i) v[i] = (static_cast<uint8_t>(p[6 + i / 8]) >> (i % 8)) & 1;
  if (int r = d.WriteBits(Space::Coil, a, v)) return Ex(0x0F, r);
  // The reply is the first five request bytes: function, start address and count.
  return p.substr(0, 5);
}

ByteStr WriteRegs(Device& d, const ByteStr& p) {
  if (p.size() < 6) return Ex(0x10, exValue);
  const uint16_t a = Be16(p, 1), c = Be16(p, 3);
  const auto n = static_cast<uint8_t>(p[5]);
  // n must be exactly 2*c and present in full; c=3 needs n=6 and a frame of 12 bytes.
  if (c < 1 || c > 123 || n != 2 * c || p.size() != 6u + n) return Ex(0x10, exValue);
  std::vector<uint16_t> v(c);
  for (uint16_t i = 0; i < c; ++i) v[i] = Be16(p, 6 + 2 * i);
  if (int r = d.WriteRegs(Space::Holding, a, c, v.data())) return Ex(0x10, r);
  return p.substr(0, 5);
}

ByteStr Echo(const ByteStr& p) {
  if (p.size() != 5) return Ex(0x08, exValue);
  // Any sub-function other than 0 is refused as an unknown function; sub-function 0 echoes the
  // whole request.
  if (Be16(p, 1) != 0) return Ex(0x08, exFunction);  // only "return query data"
  return p;
}

// 0x14: 0x14, 0x06, 0x05, f, a23..16, a15..8, a7..0, c. The RTU file reply carries
// 0x14, c+2, c+1, 0x05, data; the rack modules' sequence stream 0x14, d+1, d, data.
ByteStr ReadFileRec(Device& d, const ByteStr& p) {
  // Only one sub-request with byte count 6 and reference type 5 is accepted; f is the file number,
  // a a 24-bit address and c the length asked for.
  if (p.size() != 8 || p[1] != 0x06 || p[2] != 0x05) return Ex(0x14, exValue);
  const auto f = static_cast<uint8_t>(p[3]);
  const uint32_t a = static_cast<uint32_t>(static_cast<uint8_t>(p[4])) << 16 |
                     static_cast<uint32_t>(static_cast<uint8_t>(p[5])) << 8 | static_cast<uint8_t>(p[6]);
  const auto c = static_cast<uint8_t>(p[7]);
  const bool sekans = d.Info().sekans;
  // The limit depends on the reply form: the sekans reply has three header bytes, the other form
  // four, which keeps both under the same frame size.
  if (c > (sekans ? 247 : 244)) return Ex(0x14, exValue);
  ByteStr data;
  if (int r = d.ReadFile(f, a, c, data)) return Ex(0x14, r);
  // Extra data from the device is cut to the requested length.
  if (data.size() > c) data.resize(c);
  const auto n = static_cast<uint8_t>(data.size());
  // With sekans the reply carries however many bytes the device gave, even fewer than asked for.
  if (sekans) return ByteStr{0x14, static_cast<char>(n + 1), static_cast<char>(n)} + data;
  // Without sekans, a short read is an address exception. For c=4 the full reply is 0x14, 6, 5,
  // 0x05 and four data bytes.
  if (n != c) return Ex(0x14, exAddress);
  return ByteStr{0x14, static_cast<char>(n + 2), static_cast<char>(n + 1), 0x05} + data;
}

// 0x15: 0x15, c+6, 0x05, f, a (3 bytes), c, data; reply 0x15, 0x06, 0x05, f, a, c.
ByteStr WriteFileRec(Device& d, const ByteStr& p) {
  if (p.size() < 8 || p[2] != 0x05) return Ex(0x15, exValue);
  const auto c = static_cast<uint8_t>(p[7]);
  // The declared request length p[1] must be c+6 and the frame exactly 8+c bytes; c=4 needs
  // p[1]=10 and 12 bytes.
  if (static_cast<uint8_t>(p[1]) != c + 6 || p.size() != 8u + c || c > 244) return Ex(0x15, exValue);
  const auto f = static_cast<uint8_t>(p[3]);
  const uint32_t a = static_cast<uint32_t>(static_cast<uint8_t>(p[4])) << 16 |
                     static_cast<uint32_t>(static_cast<uint8_t>(p[5])) << 8 | static_cast<uint8_t>(p[6]);
  if (int r = d.WriteFile(f, a, p.substr(8))) return Ex(0x15, r);
  // Reply bytes 2..7 repeat the request's reference type, file, address and count after the
  // function and 0x06.
  return ByteStr{0x15, 0x06} + p.substr(2, 6);
}

}  // namespace

ByteStr ProcessPdu(Device& d, const ByteStr& pdu) {
  // An empty PDU gives an empty reply, which callers treat as no answer.
  if (pdu.empty()) return {};
  // The device is advanced to the current time before each request, so time-driven values are
  // fresh when read. This function takes no lock; Reply calls it with the device mutex held.
  d.Tick(MonoMs());
  const auto fn = static_cast<uint8_t>(pdu[0]);
  switch (fn) {
    case 0x01:
      return ReadBits(d, Space::Coil, pdu);
    case 0x02:
      return ReadBits(d, Space::Discrete, pdu);
    case 0x03:
      return ReadRegs(d, Space::Holding, pdu);
    case 0x04:
      return ReadRegs(d, Space::Input, pdu);
    case 0x05:
      return WriteCoil(d, pdu);
    case 0x06:
      return WriteReg(d, pdu);
    case 0x08:
      return Echo(pdu);
    case 0x0F:
      return WriteCoils(d, pdu);
    case 0x10:
      return WriteRegs(d, pdu);
    case 0x14:
      return ReadFileRec(d, pdu);
    case 0x15:
      return WriteFileRec(d, pdu);
    default:
      // Every function code not listed gets an exception reply.
      return Ex(fn, exFunction);
  }
}

// ---- faults ----

Fault ParseFault(const std::string& text) {
  std::istringstream in(text);
  std::string word;
  if (!(in >> word))
    throw Exception(
        "Fault kind missing (noreply, delay, split, garbage, badcrc, exception, drop, lost, late, dup, "
        "chatter)");
  Fault f;
  static const std::pair<const char*, Fault::Kind> kinds[] = {
      {"noreply", Fault::NoReply}, {"delay", Fault::Delay},    {"split", Fault::Split},
      {"garbage", Fault::Garbage}, {"badcrc", Fault::BadCrc},  {"exception", Fault::Exception},
      {"drop", Fault::Drop},       {"lost", Fault::Lost},      {"late", Fault::Late},
      {"dup", Fault::Dup},         {"chatter", Fault::Chatter}};
  bool known = false;
  for (const auto& [name, k] : kinds)
    if (word == name) f.kind = k, known = true;
  if (!known) throw Exception("Unknown fault \"" + word + "\"");
  // Defaults for these kinds are set before the options are read, so a later ms= option overrides
  // them.
  if (f.kind == Fault::Late) f.ms = 300;
  if (f.kind == Fault::Dup) f.ms = 20;
  if (f.kind == Fault::Chatter) f.ms = 1;
  while (in >> word) {
    const auto eq = word.find('=');
    int64_t v = 0;
    // Each option must be name=number. The number has to pass TryStrToInt, and bound() then checks
    // the range for that name.
    if (eq == std::string::npos || !TryStrToInt(word.substr(eq + 1), v))
      throw Exception("Fault option must be name=number: \"" + word + "\"");
    const std::string key = word.substr(0, eq);
    auto bound = [&](int64_t lo, int64_t hi) {
      if (v < lo || v > hi)
        throw Exception("Fault option " + key + " out of range [" + std::to_string(lo) + ".." +
                        std::to_string(hi) + "]");
      return static_cast<int>(v);
    };
    if (key == "fn")
      f.fn = bound(0, 255);
    else if (key == "reg")
      f.reg = bound(0, 65535);
    else if (key == "nth")
      f.nth = bound(1, 1000000);
    else if (key == "every")
      f.every = bound(1, 1000000);
    else if (key == "times")
      f.times = bound(0, 1000000);
    else if (key == "ms")
      f.ms = bound(0, 60000);
    else if (key == "at")
      f.at = bound(0, 255);
    else if (key == "code")
      f.code = bound(1, 255);
    else if (key == "bytes")
      f.bytes = bound(1, 255);
    else
      throw Exception("Unknown fault option \"" + key + "\"");
  }
  // bound() allows ms=0 for every kind, so chatter needs its own check that ms is at least 1.
  if (f.kind == Fault::Chatter && f.ms < 1)
    throw Exception("Fault option ms of chatter out of range [1..60000]");
  return f;
}

std::string FaultText(const Fault& f) {
  static const char* names[] = {"noreply", "delay", "split", "garbage", "badcrc", "exception",
                                "drop",    "lost",  "late",  "dup",     "chatter"};
  // The names are indexed by f.kind, so their order must follow the Kind enumerators. Options
  // print only when set: negative fn, reg and times, and zero nth and every, mean unset.
  std::string s = names[f.kind];
  if (f.fn >= 0) s += " fn=" + std::to_string(f.fn);
  if (f.reg >= 0) s += " reg=" + std::to_string(f.reg);
  if (f.nth) s += " nth=" + std::to_string(f.nth);
  if (f.every) s += " every=" + std::to_string(f.every);
  if (f.times >= 0) s += " times=" + std::to_string(f.times);
  if (f.kind == Fault::Delay || f.kind == Fault::Split || f.kind == Fault::Late || f.kind == Fault::Dup ||
      f.kind == Fault::Chatter)
    s += " ms=" + std::to_string(f.ms);
  if (f.kind == Fault::Split && f.at >= 0) s += " at=" + std::to_string(f.at);
  if (f.kind == Fault::Exception) s += " code=" + std::to_string(f.code);
  if (f.kind == Fault::Garbage) s += " bytes=" + std::to_string(f.bytes);
  return s;
}

// Returns the ms of the first chatter fault, or 0 when there is none.
int FaultPlan::ChatterMs() const {
  for (const Fault& f : faults_)
    if (f.kind == Fault::Chatter) return f.ms;
  return 0;
}

// Each fault checks the request's function and first address. seen counts every request that
// passes these filters, even after the fault is used up. A fault fires only while fired < times,
// on the nth request when nth is set, and on multiples of every: every=3 fires on the 3rd and 6th.
// times=0 never fires. The caller gets copies of the faults that fired.
std::vector<Fault> FaultPlan::Match(uint8_t fn, int reg) {
  std::vector<Fault> out;
  for (Fault& f : faults_) {
    if (f.kind == Fault::Chatter) continue;  // a state of the line, not of a request
    if (f.fn >= 0 && f.fn != fn) continue;
    if (f.reg >= 0 && f.reg != reg) continue;
    ++f.seen;
    if (f.times >= 0 && f.fired >= f.times) continue;
    if (f.nth && f.seen != f.nth) continue;
    if (f.every && f.seen % f.every != 0) continue;
    ++f.fired;
    out.push_back(f);
  }
  return out;
}

namespace {

// The address a request names first (big-endian at byte `at` of the frame), -1 when it is too short.
int FirstAddress(const ByteStr& frame, size_t at) {
  // RTU bodies are read at offset 2 (after node and function), TCP frames at 8 (after the 7-byte
  // header and function). -1 matches only faults with no reg filter.
  if (frame.size() < at + 2) return -1;
  return static_cast<uint8_t>(frame[at]) << 8 | static_cast<uint8_t>(frame[at + 1]);
}

bool Has(const std::vector<Fault>& v, Fault::Kind k) {
  return std::any_of(v.begin(), v.end(), [k](const Fault& f) { return f.kind == k; });
}
// The pointer points into v and is valid only while v lives.
const Fault* Get(const std::vector<Fault>& v, Fault::Kind k) {
  for (const Fault& f : v)
    if (f.kind == k) return &f;
  return nullptr;
}

ByteStr Reply(Device& d, const std::vector<Fault>& fired, const ByteStr& pdu) {
  // A lost request skips processing as well as the reply, so the device state does not change.
  if (Has(fired, Fault::Lost)) return {};  // never arrived: the device does nothing
  std::lock_guard<std::mutex> lock(d.Mutex());
  ByteStr r = ProcessPdu(d, pdu);  // the request takes effect even when its reply is faulted
  // An exception fault replaces the real reply with the fault's code after the request has already
  // taken effect.
  if (const Fault* e = Get(fired, Fault::Exception)) r = Ex(static_cast<uint8_t>(pdu[0]), e->code);
  return r;
}

ReplyPlan Shape(ByteStr adu, const std::vector<Fault>& fired) {
  ReplyPlan plan;
  if (const Fault* g = Get(fired, Fault::Garbage))
    for (int i = 0; i < g->bytes; ++i) adu.push_back(static_cast<char>(0xA5 ^ (i * 0x3D)));
  int pause = 0;
  for (const Fault& f : fired)
    if (f.kind == Fault::Delay || f.kind == Fault::Late) pause += f.ms;
  if (const Fault* s = Get(fired, Fault::Split)) {
    // Without at, the split falls halfway: an 8-byte reply becomes 4 + 4, and the second half
    // waits s->ms. An at past the end gives an empty second piece.
    const size_t at = s->at >= 0 ? std::min<size_t>(s->at, adu.size()) : adu.size() / 2;
    plan.pieces.push_back(Piece{adu.substr(0, at), pause});
    plan.pieces.push_back(Piece{adu.substr(at), s->ms});
  } else {
    plan.pieces.push_back(Piece{adu, pause});
  }
  if (const Fault* d = Get(fired, Fault::Dup)) {  // the whole reply once more
    const size_t n = plan.pieces.size();
    for (size_t i = 0; i < n; ++i)
      plan.pieces.push_back(Piece{plan.pieces[i].bytes, i == 0 ? d->ms : plan.pieces[i].pauseMs});
  }
  return plan;
}

}  // namespace

ReplyPlan HandleRtuFrame(Device& d, FaultPlan& faults, const ByteStr& frame) {
  // The shortest frame is node, function and a two-byte CRC.
  if (frame.size() < 4) return {};
  // The CRC is sent low byte first. A mismatch is ignored silently, as on a real line.
  const uint16_t crc = static_cast<uint16_t>(static_cast<uint8_t>(frame[frame.size() - 2]) |
                                             static_cast<uint8_t>(frame[frame.size() - 1]) << 8);
  const ByteStr body = frame.substr(0, frame.size() - 2);
  if (CrcofStr(body) != crc) return {};
  const auto node = static_cast<uint8_t>(body[0]);
  std::vector<Fault> fired;
  {
    // The node check and fault matching happen under one lock. It is released before Reply, which
    // takes the same mutex again.
    std::lock_guard<std::mutex> lock(d.Mutex());
    if (node != 0 && !d.AnswersNode(node)) return {};
    fired = faults.Match(static_cast<uint8_t>(body[1]), FirstAddress(body, 2));
  }
  const ByteStr r = Reply(d, fired, body.substr(1));
  // Node 0 is a broadcast: the device processes it but never answers. On the serial line, drop
  // means only that no reply is sent.
  if (node == 0 || Has(fired, Fault::Lost) || r.empty() || Has(fired, Fault::NoReply) ||
      Has(fired, Fault::Drop))
    return {};
  ByteStr adu = static_cast<char>(node) + r;
  uint16_t c = CrcofStr(adu);
  // Flips checksum bits so the receiver sees a CRC error.
  if (Has(fired, Fault::BadCrc)) c = static_cast<uint16_t>(c ^ 0x5A5A);
  adu.push_back(static_cast<char>(c & 0xFF));
  adu.push_back(static_cast<char>(c >> 8));
  return Shape(adu, fired);
}

ReplyPlan HandleTcpFrame(Device& d, FaultPlan& faults, const ByteStr& frame, const std::vector<int>& units) {
  // A frame needs the 7-byte header and a function code, and protocol identifier bytes 2..3 must
  // be zero. An empty units list accepts every unit.
  if (frame.size() < 8 || Be16(frame, 2) != 0) return {};
  const auto unit = static_cast<uint8_t>(frame[6]);
  if (!units.empty() && std::find(units.begin(), units.end(), unit) == units.end()) return {};
  std::vector<Fault> fired;
  {
    std::lock_guard<std::mutex> lock(d.Mutex());
    fired = faults.Match(static_cast<uint8_t>(frame[7]), FirstAddress(frame, 8));
  }
  const ByteStr r = Reply(d, fired, frame.substr(7));
  ReplyPlan plan;
  if (Has(fired, Fault::Lost)) return plan;
  if (Has(fired, Fault::Drop)) {
    // On TCP, drop asks the server to close the connection instead of replying.
    plan.dropConnection = true;
    return plan;
  }
  if (r.empty() || Has(fired, Fault::NoReply)) return plan;
  // Transaction and protocol identifiers are copied from the request. The length field counts the
  // unit byte plus the PDU: a 5-byte PDU gives 6.
  ByteStr adu = frame.substr(0, 4);
  Put16(adu, static_cast<uint16_t>(r.size() + 1));
  adu.push_back(static_cast<char>(unit));
  adu += r;
  // TCP has no CRC, so badcrc corrupts the last data byte instead, but only when there is data
  // after the function code.
  if (Has(fired, Fault::BadCrc) && adu.size() > 8) adu[adu.size() - 1] = static_cast<char>(adu.back() ^ 0x5A);
  return Shape(adu, fired);
}

}  // namespace vex::emu
