// The rack RTU's registers and file system.
#include "emu/Rtu.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>

namespace vex::emu {

namespace {

// Packs dotted-quad parts with the first part in the low byte, as the device stores addresses:
// Ip(127, 0, 0, 1) is 0x0100007F, so ip & 0xFF yields the first number.
constexpr uint32_t Ip(unsigned a, unsigned b, unsigned c, unsigned d) {
  return a | b << 8 | c << 16 | d << 24;
}
// Lo and Hi split a 32-bit value into the two 16-bit register words; the register maps below put
// the low word at the lower address.
uint16_t Lo(uint32_t v) { return static_cast<uint16_t>(v & 0xFFFF); }
uint16_t Hi(uint32_t v) { return static_cast<uint16_t>(v >> 16); }
// Reads little-endian values out of file bytes; each byte goes through uint8_t first so a negative
// char cannot spread sign bits into the result. The caller keeps i + 3 (or i + 1) inside the
// string.
uint32_t Le32(const ByteStr& s, size_t i) {
  return static_cast<uint8_t>(s[i]) | static_cast<uint8_t>(s[i + 1]) << 8 |
         static_cast<uint8_t>(s[i + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(s[i + 3])) << 24;
}
uint16_t Le16(const ByteStr& s, size_t i) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[i]) | static_cast<uint8_t>(s[i + 1]) << 8);
}

// Network block (256): IpnAdr, GatWay, MskAdr, PriDns, SecDns, MacAd0..2. The device reports the
// address it can be reached at on this machine (the server tells it its listening address); no
// gateway or name servers. The MAC is a locally administered one.
const uint16_t kMac[3] = {0x0002, 0x12A3, 0x5634};  // 02:00:A3:12:34:56

// Error block names (0xD00 + index), as the monitor's record has them.
const char* const kErrNames[15] = {"RegIni", "RegErr", "RamErr", "NvrErr", "EepErr",
                                   "EepSta", "SfmErr", "SfmSta", "CfgErr", "RtcErr",
                                   "WdtErr", "WdtCnt", "PrnErr", "PrnSta", "SysSta"};

// Used so control keys and error names match whatever case the user types.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "a.b.c.d" as the device's 32-bit address (first number in the low byte).
bool ParseIp(const std::string& s, uint32_t& v) {
  unsigned a, b, c, d;
  char tail;
  if (std::sscanf(s.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4 || a > 255 || b > 255 || c > 255 ||
      d > 255)
    return false;
  v = Ip(a, b, c, d);
  return true;
}

// A value that does not parse, is negative or exceeds max throws with the key in the message, so
// the whole control command fails; e.g. Number("irig", "70000", 0xFFFF) throws.
uint32_t Number(const std::string& key, const std::string& s, uint32_t max) {
  int64_t v = 0;
  // 64-bit parsing: the 32-bit counters take values from 2^31 up to 2^32-1
  if (!TryStrToInt64(s, v) || v < 0 || v > static_cast<int64_t>(max))
    throw Exception(key + " out of range [0.." + std::to_string(max) + "]: " + s);
  return static_cast<uint32_t>(v);
}

// "key=value" words of a control command.
std::vector<std::pair<std::string, std::string>> Pairs(const std::string& rest) {
  std::vector<std::pair<std::string, std::string>> r;
  std::istringstream in(rest);
  // Splits on whitespace; each word needs '=' after at least one key character, so "=5" and "trn"
  // both throw. Keys are lowercased, values kept as typed, and an empty value is left for Number
  // to refuse.
  for (std::string w; in >> w;) {
    const size_t eq = w.find('=');
    if (eq == std::string::npos || eq == 0) throw Exception("Expected key=value: " + w);
    r.emplace_back(Lower(w.substr(0, eq)), w.substr(eq + 1));
  }
  return r;
}

// Uploads are written to 0xB1..0xBF; 0xF1..0xFF receive the copy of a sound upload (fn + 0x40).
bool IsB(uint8_t fn) { return fn >= 0xB1 && fn <= 0xBF; }
bool IsF(uint8_t fn) { return fn >= 0xF1; }

}  // namespace

// Example: bytes 01 02 03 04 05 give words 0x04030201 and 0x00000005 (last word zero-padded);
// 0xFFFFFFFF minus both is 0xFBFCFDF9. An empty payload gives 0xFFFFFFFF.
uint32_t CalcFile(const uint8_t* p, size_t n) {
  uint32_t sum = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; i += 4) {
    uint32_t w = 0;
    for (size_t k = 0; k < 4 && i + k < n; ++k) w |= static_cast<uint32_t>(p[i + k]) << (8 * k);
    sum -= w;
  }
  return sum;
}

// Starts on loopback with no gateway or name servers and an 8-bit mask, as "address 127.x" would
// set; socket 1 is preset as a live connection whose transaction counter advances on every read of
// its first register.
Rtu3Device::Rtu3Device(const ModelInfo& info)
    : Device(info), net_{Ip(127, 0, 0, 1), 0, Ip(255, 0, 0, 0), 0, 0} {
  err_[14] = 153;  // SysSta "running"
  Socket& s = sockets_[0];
  s.idf = 1, s.sta = 101, s.rem = 7, s.ip = Ip(127, 0, 0, 1), s.port = 50123, s.protocol = 0x0502;
  s.counting = true;
}

bool Rtu3Device::ModelControl(const std::string& cmd, const std::string& rest, std::string& reply) {
  if (cmd == "address") {
    uint32_t ip = 0;
    if (!ParseIp(rest, ip)) throw Exception("address A.B.C.D: " + rest);
    if (ip == 0) ip = Ip(127, 0, 0, 1);  // listening on every address: reachable on loopback
    net_[0] = ip;
    net_[2] = (ip & 0xFF) == 127 ? Ip(255, 0, 0, 0) : Ip(255, 255, 255, 0);
    reply = "ok";
    return true;
  }
  if (cmd == "errors") {
    if (rest == "clear") {
      // Only the first fourteen words are zeroed; SysSta (index 14) keeps its value and is changed
      // with "system N" or "errors SysSta=N".
      for (int k = 0; k < 14; ++k) err_[k] = 0;
      reply = "ok";
      return true;
    }
    // Each pair is applied as soon as it parses, so a bad pair after good ones leaves the earlier
    // ones set.
    for (const auto& [k, v] : Pairs(rest)) {
      int at = -1;
      for (int i = 0; i < 15; ++i)
        if (Lower(kErrNames[i]) == k) at = i;
      if (at < 0) throw Exception("Unknown error word \"" + k + "\" (RegIni .. SysSta)");
      err_[at] = static_cast<uint16_t>(Number(k, v, 0xFFFF));
    }
    reply = "ok";
    return true;
  }
  if (cmd == "system") {
    err_[14] = static_cast<uint16_t>(Number("system", rest, 0xFFFF));
    reply = "ok";
    return true;
  }
  if (cmd == "erase") {
    if (rest != "fail" && rest != "ok") throw Exception("erase fail|ok: " + rest);
    eraseFails_ = rest == "fail";
    reply = "ok";
    return true;
  }
  if (cmd == "irig") {
    irgQlt_ = static_cast<uint16_t>(Number("irig", rest, 0xFFFF));
    reply = "ok";
    return true;
  }
  if (cmd == "socket") {
    std::istringstream in(rest);
    std::string no;
    in >> no;
    // Number allows 0..11 and the next check refuses 0, so n is 1..11 and n - 1 indexes sockets_.
    const auto n = static_cast<int>(Number("socket", no, 11));
    if (n < 1) throw Exception("socket out of range [1..11]: " + no);
    std::string more;
    std::getline(in, more);
    // Edits go to a copy that is stored only after every pair parsed, so a bad field leaves the
    // socket unchanged. Setting trn or count stops the automatic counting so the set value stays.
    Socket s = sockets_[n - 1];
    for (const auto& [k, v] : Pairs(more)) {
      if (k == "state")
        s.sta = static_cast<uint16_t>(Number(k, v, 0xFFFF));
      else if (k == "remote") {
        if (!ParseIp(v, s.ip)) throw Exception("remote=A.B.C.D: " + v);
      } else if (k == "trn")
        s.trn = static_cast<uint16_t>(Number(k, v, 0xFFFF)), s.counting = false;
      else if (k == "port")
        s.port = static_cast<uint16_t>(Number(k, v, 0xFFFF));
      else if (k == "ident")
        s.idf = static_cast<uint16_t>(Number(k, v, 0xFFFF));
      else if (k == "operator")
        s.rem = static_cast<uint16_t>(Number(k, v, 0xFFFF));
      else if (k == "protocol")
        s.protocol = static_cast<uint16_t>(Number(k, v, 0xFFFF));
      else if (k == "count")
        s.count = Number(k, v, 0xFFFFFFFF), s.counting = false;
      else if (k == "errors")
        s.errors = Number(k, v, 0xFFFFFFFF);
      else
        throw Exception("Unknown socket field \"" + k + "\"");
    }
    sockets_[n - 1] = s;
    reply = "ok";
    return true;
  }
  return false;
}

// Returns a pointer into files_; std::map keeps it valid until that entry is erased or replaced,
// e.g. by an erase command.
const Rtu3Device::File* Rtu3Device::FileAt(uint8_t fn) const {
  auto it = files_.find(fn);
  return it == files_.end() ? nullptr : &it->second;
}

// Header fields when the file starts with a sound 64-byte header, else checksum of all.
void Rtu3Device::Describe(File& f) const {
  const ByteStr& d = f.data;
  // The header counts as sound when the file has at least 64 bytes, the word at 54 is 64 and the
  // CRC of bytes 0..61 (seed 0xFFFF) equals the word at 62.
  const bool hed = d.size() >= 64 && Le16(d, 54) == 64 && CrcofBin(d.data(), 62, 0xFFFF) == Le16(d, 62);
  if (!hed) {
    f.ver = 0;
    f.cal = f.sum = CalcFile(reinterpret_cast<const uint8_t*>(d.data()), d.size());
    f.sta = 0;
    return;
  }
  f.age = Le32(d, 40);
  f.sum = Le32(d, 48);
  f.ver = Le16(d, 52);
  const uint32_t siz = Le32(d, 44);
  // The size at 44 counts the payload plus an 8-byte trailer and must match the file exactly: with
  // siz = 108 the file is 172 bytes, the payload bytes 64..163, the trailer's length at 164 and
  // checksum at 168. A smaller siz or another file length gives status 77.
  if (siz < 8 || d.size() != 64 + static_cast<size_t>(siz)) {
    f.cal = 0;
    f.sta = 77;  // file termination
    return;
  }
  const size_t len = siz - 8;
  f.cal = CalcFile(reinterpret_cast<const uint8_t*>(d.data()) + 64, len);
  const uint32_t tLen = Le32(d, 64 + len), tSum = Le32(d, 64 + len + 4);
  // Status 73 unless the trailer length, the trailer checksum and the header checksum at 48 all
  // agree with what was computed over the payload.
  if (tLen != len || tSum != f.cal || f.sum != f.cal)
    f.sta = 73;  // file checksum
  else
    f.sta = 0;
}

void Rtu3Device::Finish(uint8_t fn, File& f) {
  f.doneAt = 0;
  f.ban = 0;
  // The busy marker is cleared first, so both an ended erase and an ended upload read ban 0
  // afterwards.
  if (!f.uploading) return;  // an erase just ends
  f.uploading = false;
  Describe(f);
  // Only a B-slot upload that checked out (status 0) is copied, e.g. 0xB2 to 0xF2; a failing
  // upload leaves the earlier F file in place.
  if (f.sta == 0 && IsB(fn)) {
    File& g = files_[static_cast<uint8_t>(fn + 0x40)];
    g = f;
    g.ban = 0;
  }
}

// For kind k, drops the F file 0xF0 + k and replaces the B slot 0xB0 + k with an empty record
// marked busy for processMs_; ModelTick then calls Finish, which, as the record is not uploading,
// only clears the marker.
void Rtu3Device::Erase(std::initializer_list<uint8_t> kinds) {
  const int64_t now = MonoMs();
  for (uint8_t k : kinds) {
    files_.erase(static_cast<uint8_t>(0xF0 + k));
    File& b = files_[static_cast<uint8_t>(0xB0 + k)];
    b = File{};
    b.ban = 1;
    b.doneAt = now + processMs_;
  }
}

void Rtu3Device::ModelTick(int64_t nowMs) {
  for (auto& [fn, f] : files_) {
    // An upload without a header never gets doneAt from ModelWriteFile, so it ends once idleMs_
    // pass without writes, and the same pass finishes it. Finish may insert an F entry into
    // files_; map insertion leaves this loop's iterator valid.
    if (f.uploading && f.doneAt == 0 && nowMs - f.lastWrite >= idleMs_) f.doneAt = nowMs;
    if (f.doneAt != 0 && nowMs >= f.doneAt) Finish(fn, f);
  }
  // Keys 790..792 (keys_[4..6]) written non-zero read back until the time set in ModelWrite has
  // passed, then read 0 again.
  for (int i = 0; i < 3; ++i)
    if (testUntil_[i] != 0 && nowMs >= testUntil_[i]) testUntil_[i] = 0, keys_[4 + i] = 0;
}

// Word k of a slot's 16-register block: 0..7 are low/high words of slot capacity, file size, age
// and header checksum; 8 version, 9 status, 10..11 busy marker, 12..13 computed checksum. Example:
// k = 3 is Hi(size). A missing file reads as an empty record, still with kSpace as capacity.
int Rtu3Device::StatusWord(uint8_t fn, int k, uint16_t& v) const {
  const File* f = FileAt(fn);
  const File e{};
  if (!f) f = &e;
  const uint32_t w[] = {kSpace, static_cast<uint32_t>(f->data.size()), f->age, f->sum};
  if (k < 8) {
    v = k % 2 ? Hi(w[k / 2]) : Lo(w[k / 2]);
  } else if (k == 8) {
    v = f->ver;
  } else if (k == 9) {
    v = f->sta;
  } else if (k < 12) {
    v = k == 10 ? Lo(f->ban) : Hi(f->ban);
  } else {
    v = k == 12 ? Lo(f->cal) : Hi(f->cal);
  }
  return exNone;
}

// Inspect-files slot f*256: Mdl, Siz, Crc, Sta, Rom, Cal.
int Rtu3Device::SlotWord(uint8_t fn, int k, uint16_t& v) const {
  const File* f = FileAt(fn);
  // A slot without a file reads 0 in all six words.
  if (!f) {
    v = 0;
    return exNone;
  }
  switch (k) {
    case 0:
      v = f->ver;
      break;
    case 1:
      // Saturates at 0xFFFF, since a slot holds up to kSpace bytes.
      v = static_cast<uint16_t>(std::min<size_t>(f->data.size(), 0xFFFF));
      break;
    case 2:
      v = CrcofStr(f->data);
      break;
    case 3:
      v = f->sta;
      break;
    case 4:
      // 64-byte blocks rounded up: 100 bytes give 2, an empty file 0.
      v = static_cast<uint16_t>((f->data.size() + 63) / 64);
      break;
    default:
      v = Lo(f->cal);
      break;
  }
  return exNone;
}

int Rtu3Device::ModelRead(Space s, uint16_t a, uint16_t& v) {
  // Other spaces and unmatched addresses return kPass so the base Device answers them.
  if (s != Space::Holding && s != Space::Input) return kPass;
  if (a >= 256 && a < 269) {
    const int k = a - 256;
    // 256..265 are the five 32-bit network values, low word first; 266..268 the MAC words.
    // Example: 257 gives Hi(net_[0]).
    v = k < 10 ? (k % 2 ? Hi(net_[k / 2]) : Lo(net_[k / 2])) : kMac[k - 10];
    return exNone;
  }
  if (a >= 512 && a < 528) {
    // Three 4-register groups of time of day and day number; the middle one gives whole seconds
    // instead of milliseconds. 524..526 read 0 and 527 the quality set by "irig N". Example: 517
    // is Hi(sec).
    const DevTime t = Clock();
    const uint32_t sec = t.tim / 1000;
    const uint16_t w[16] = {Lo(t.tim), Hi(t.tim), t.dat, 0, Lo(sec), Hi(sec), t.dat, 0,
                            Lo(t.tim), Hi(t.tim), t.dat, 0, 0,       0,       0,     irgQlt_};
    v = w[a - 512];
    return exNone;
  }
  if (a >= 0xD00 && a < 0xD0F) {
    v = err_[a - 0xD00];
    return exNone;
  }
  if (a == 0x310 || a == 0x311) {
    v = a == 0x310 ? filErs_ : evnErs_;
    return exNone;
  }
  if (a >= 0x220 && a <= 0x222) {
    v = setTime_[a - 0x220];
    return exNone;
  }
  if (a >= 786 && a <= 792) {
    v = keys_[a - 786];
    return exNone;
  }
  if (a >= 1024 && a < 1196) {
    // 11 sockets of 16 registers; words 12..15 of each block are refused, which is also why the
    // range stops at 1196 = 1024 + 10 * 16 + 12. Reading word 0 of a counting socket bumps count
    // and copies its low 16 bits to trn.
    const int off = a - 1024, n = off / 16, k = off % 16;
    if (k >= 12) return exAddress;
    Socket& so = sockets_[n];
    if (so.counting && k == 0) ++so.count, so.trn = static_cast<uint16_t>(so.count);
    const uint16_t w[12] = {so.idf,  so.sta,      so.trn,       so.rem,       Lo(so.ip),     Hi(so.ip),
                            so.port, so.protocol, Lo(so.count), Hi(so.count), Lo(so.errors), Hi(so.errors)};
    v = w[k];
    return exNone;
  }
  const uint8_t fn = static_cast<uint8_t>(a >> 4);
  // The slot is a >> 4 and the word a & 15, e.g. 0xF23 is word 3 of slot 0xF2; only B and F slots
  // and words 0..13 answer.
  if (a >= 0xB10 && a < 0x1000 && (IsB(fn) || IsF(fn)) && (a & 15) < 14) return StatusWord(fn, a & 15, v);
  // Slot a >> 8 (0xF1..0xF6), word a & 0xFF in 0..5.
  if (a >= 0xF100 && a < 0xF700 && (a & 0xFF) < 6) return SlotWord(static_cast<uint8_t>(a >> 8), a & 0xFF, v);
  return kPass;
}

int Rtu3Device::ModelWrite(Space s, uint16_t a, uint16_t v) {
  if (s != Space::Holding) return kPass;
  if (a == 0x310) {
    // kinds emptied (none for the events), slot watched while the device works, status when done
    auto erase = [&](std::initializer_list<uint8_t> kinds, uint8_t slot, uint16_t status) {
      if (!eraseFails_) {
        // 0xEAEF first drops every file, other B and F slots included, then marks B1..B3 busy as
        // the other erases do.
        if (v == 0xEAEF) files_.clear();
        Erase(kinds);
        filErs_ = status;
        return;
      }
      // the device works on the slot, then gives up with every file as it was
      File& b = files_[slot];
      // An upload under way keeps its own deadline; otherwise the slot reads busy until processMs_
      // passes and Finish clears the marker without touching the data.
      if (!b.uploading) b.ban = 1, b.doneAt = MonoMs() + processMs_;
      filErs_ = 130;
    };
    switch (v) {
      case 0xEAF1:
        erase({1}, 0xB1, 133);
        break;
      case 0xEAF2:
        erase({2}, 0xB2, 134);
        break;
      case 0xEAF3:
        erase({3}, 0xB3, 135);
        break;
      case 0xEAE0:
        erase({1, 2, 3}, 0xB1, 132);
        break;
      case 0xEAEF:
        erase({1, 2, 3}, 0xB1, 131);
        break;
      case 0xEBB0:
        // Erases no file and only reports its status.
        erase({}, 0xB1, 136);
        break;
      default:
        // Any other value is refused and filErs_ keeps its last status.
        return exValue;
    }
    return exNone;
  }
  if (a == 0x311) {
    switch (v) {
      case 0xC011:
        evnErs_ = 164;
        break;  // network restarted
      case 0xC022:
        evnErs_ = 151;
        break;  // safe mode request
      case 0xC033:
        evnErs_ = 156;
        break;  // initiating comms (pipes restarted)
      case 0xC10F:
        evnErs_ = 210;
        Restart();
        break;
      default:
        return exValue;
    }
    return exNone;
  }
  if (a >= 0x220 && a <= 0x222) {
    // Only stored here; ModelAfterWrite sets the clock once the write is done, so a three-register
    // write applies all three words together.
    setTime_[a - 0x220] = v;
    return exNone;
  }
  if (a >= 786 && a <= 792) {
    keys_[a - 786] = v;
    // A non-zero v on 790..792 starts a v-millisecond timer that ModelTick uses to zero the key
    // again; writing 0 cancels it.
    if (a >= 790) testUntil_[a - 790] = v ? MonoMs() + v : 0;
    return exNone;
  }
  return kPass;
}

void Rtu3Device::ModelAfterWrite(uint16_t first, uint16_t count) {
  // The PC sets the clock with three registers: seconds of the day (low, high) and days.
  if (first <= 0x222 && first + count > 0x220) {
    const uint32_t sec = setTime_[0] | static_cast<uint32_t>(setTime_[1]) << 16;
    if (sec < 86400) SetClock(DevTime{sec * 1000, setTime_[2]});
  }
}

int Rtu3Device::ModelReadFile(uint8_t fn, uint32_t addr, uint8_t count, ByteStr& out) {
  if (!IsB(fn) && !IsF(fn)) return exAddress;
  const File* f = FileAt(fn);
  const size_t size = f ? f->data.size() : 0;
  // A missing file counts as size 0, so only a zero-length read at 0 succeeds; testing addr > size
  // first keeps size - addr from wrapping.
  if (addr > size || count > size - addr) return exAddress;
  out.append(f ? f->data.substr(addr, count) : ByteStr());
  return exNone;
}

int Rtu3Device::ModelWriteFile(uint8_t fn, uint32_t addr, const ByteStr& data) {
  if (!IsB(fn)) return exAddress;  // uploads go to the back slots only
  File& f = files_[fn];
  // Offset 0 starts a fresh upload, dropping the old record, and stamps the age as days times
  // 86400 plus seconds of the day from the device clock.
  if (addr == 0) {
    f = File{};
    f.uploading = true;
    f.age = static_cast<uint32_t>(static_cast<int64_t>(Clock().dat) * 86400 + Clock().tim / 1000);
  }
  if (!f.uploading) {
    // A transfer that paused long enough for the device to take the file carries on where
    // the device's size says it stopped: the file is open again.
    if (addr == 0 || addr != f.data.size()) return exFailure;
    f.uploading = true;
    f.doneAt = 0;
  }
  // A write may overwrite earlier bytes or extend the file at its end but may not leave a gap or
  // pass kSpace.
  if (addr > f.data.size() || addr + data.size() > kSpace) return exValue;
  if (f.data.size() < addr + data.size()) f.data.resize(addr + data.size());
  std::memcpy(f.data.data() + addr, data.data(), data.size());
  // ban stays 1 from the first write until Finish, so the status block shows the slot busy through
  // the whole transfer.
  f.ban = 1;
  f.lastWrite = MonoMs();
  // A file with a header is complete as soon as its announced size has arrived.
  const ByteStr& d = f.data;
  // Same header test as Describe: once 64 + siz bytes have arrived the file is checked processMs_
  // after the last write. Bytes beyond that size make Describe report status 77.
  if (d.size() >= 64 && Le16(d, 54) == 64 && CrcofBin(d.data(), 62, 0xFFFF) == Le16(d, 62) &&
      d.size() >= 64 + static_cast<size_t>(Le32(d, 44)))
    f.doneAt = f.lastWrite + processMs_;
  return exNone;
}

}  // namespace vex::emu
