/*
 * Holds one flat memory image with its fuse bytes, fills it from Intel HEX or S-record text, and
 * writes it back as Intel HEX. A load runs line by line through ForLines and the record decoders,
 * placing data into Map or Fus by bank and address while tracking AppBeg and AppEnd. A HEX load
 * then rounds the image to whole segments and writes the length and CRC into the identification
 * header at AppBeg. A bootloader merge needs an application loaded into the same store first,
 * since it keeps that state and accepts only bytes below AppBeg. Mix chains the two loads and one
 * writer, and the dialog handlers feed it the three file fields.
 */
#include "firmware/Mixer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "shell/Folders.h"
#include "shell/Os.h"

namespace vex {

namespace {

// Because this is the largest value, std::min takes the first data address; Idf, SetIdf and
// CRCcalc read it as nothing loaded.
constexpr uint32_t cNoBeg = 0xFFFFFFFF;  // AppBeg before any code was placed
// In bank 0 under the small-system rule, a record at this address is taken as fuse data, and
// HexText16F writes the fuses back here.
constexpr uint32_t cFuseAdr = 0x400E;    // PIC16F configuration word 0x2007 as byte address

// Value of a hexadecimal digit, or -1.
constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The byte of the two characters at p; raises the integer conversion message.
uint8_t HexByte(const char* p) {
  // Two characters are always read, so callers check the length first; for example "3f" gives 3 *
  // 16 + 15 = 63.
  const int h = HexDigit(p[0]), l = HexDigit(p[1]);
  if (h < 0 || l < 0) throw Exception("'$" + std::string(p, 2) + "' is not a valid integer value");
  return static_cast<uint8_t>(h * 16 + l);
}

// Decodes `total` bytes of record text into out (at most 256 + 5 bytes). The first byte is
// the count; `total` is computed from it by `size`. The caller checks the sum.
template <typename SizeOf>
size_t DecodeRecord(std::string_view s, uint8_t* out, SizeOf size) {
  if (s.size() < 2) throw Exception("Record too short");
  out[0] = HexByte(s.data());
  // total counts every byte of the record, the count included: a HEX count of 3 gives 8 bytes, or
  // 16 characters, and any characters after them are ignored.
  const size_t total = size(out[0]);
  // A size of zero comes from an S-record count of 0, which leaves no room even for the checksum.
  if (total == 0 || s.size() < 2 * total) throw Exception("Record too short");
  for (size_t i = 1; i < total; ++i) out[i] = HexByte(s.data() + 2 * i);
  return total;
}

// Intel HEX: count, address (2), type, data, checksum; all bytes sum to 0.
size_t DecodeHex(std::string_view s, uint8_t* out) {
  // Count, two address bytes, type and checksum add 5 to the data count; a count of 255 gives 260
  // bytes, which fits the 261-byte buffers.
  const size_t total = DecodeRecord(s, out, [](uint8_t n) { return size_t{n} + 5; });
  uint8_t sum = 0;
  for (size_t i = 0; i < total; ++i) sum = static_cast<uint8_t>(sum + out[i]);
  if (sum != 0) throw Exception("Sum Failure");
  // The checksum is dropped: for a count of 3, the 8 decoded bytes give 7, namely count, address,
  // type and three data bytes.
  return total - 1;
}

// S-record: count n, n-1 bytes, checksum; count, bytes and checksum sum to 0xFF.
size_t DecodeMot(std::string_view s, uint8_t* out) {
  // An S-record count covers the bytes after it, so the record holds count + 1 bytes.
  const size_t total = DecodeRecord(s, out, [](uint8_t n) { return n == 0 ? size_t{0} : size_t{n} + 1; });
  uint8_t sum = 0;
  for (size_t i = 0; i < total; ++i) sum = static_cast<uint8_t>(sum + out[i]);
  // The checksum is the complement of the other bytes' sum, so all of them together add up to
  // 0xFF.
  if (sum != 0xFF) throw Exception("Sum Failure");
  return total - 1;
}

std::string ReadWholeFile(const std::string& f) {
  std::string data, err;
  // The message carries the file name, and Mix looks for that name before prefixing it again.
  if (!os::ReadFileWhole(f, data, err)) throw Exception(f + ": " + err);
  return data;
}

// Replaces f by a temporary file of the same folder holding `text`.
void WriteFileAtomic(const std::string& f, const std::string& text) {
  std::string err;
  if (!os::ReplaceFileWhole(f, text, err)) throw Exception(f + ": " + err);
}

// Calls fn(line, number) for every line of text (LF or CR LF ends, numbered from 1).
template <typename Fn>
void ForLines(std::string_view text, Fn fn) {
  size_t pos = 0;
  int ln = 0;
  // A last line without a line end is still handled, and a text ending in LF yields no extra empty
  // line.
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(pos, nl - pos);
    // Removing the CR makes record text and the ";PIC" comparison see the same line for LF and for
    // CR LF files.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++ln;
    try {
      // fn receives only the line; any Exception it raises gets " Line=n" appended, so every load
      // error names its line.
      fn(line);
    } catch (const Exception& e) {
      throw Exception(std::string(e.what()) + " Line=" + std::to_string(ln));
    }
    pos = nl + 1;
  }
}

// Writes ':' and each byte as two upper-case digits, then a checksum that makes all bytes sum to 0
// mod 256, then CR LF.
void AppendRecord(std::string& out, const uint8_t* b, size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  uint8_t sum = 0;
  out += ':';
  for (size_t i = 0; i < n; ++i) {
    out += digits[b[i] >> 4];
    out += digits[b[i] & 15];
    sum = static_cast<uint8_t>(sum + b[i]);
  }
  // For example, bytes 02 00 00 04 00 30 sum to 0x36, so the checksum is 0xCA.
  sum = static_cast<uint8_t>(-sum);
  out += digits[sum >> 4];
  out += digits[sum & 15];
  out += "\r\n";
}

// Builds a type 0 data record at the low 16 bits of adr; n must not exceed 255, the limit of both
// the count byte and the buffer.
void AppendData(std::string& out, uint32_t adr, const uint8_t* d, size_t n) {
  uint8_t b[4 + 255];
  b[0] = static_cast<uint8_t>(n);
  b[1] = static_cast<uint8_t>(adr >> 8);
  b[2] = static_cast<uint8_t>(adr);
  b[3] = 0;
  std::memcpy(b + 4, d, n);
  AppendRecord(out, b, 4 + n);
}

void AppendBank(std::string& out, uint32_t bank) {
  // This type 4 record carries the bank, the upper 16 bits of the addresses of the records that
  // follow.
  const uint8_t b[6] = {2, 0, 0, 4, static_cast<uint8_t>(bank >> 8), static_cast<uint8_t>(bank)};
  AppendRecord(out, b, sizeof b);
}

// Rounds up to whole KiB: 1025 bytes gives "2K (1025)".
std::string Kilo(uint64_t n) { return std::to_string((n + 1023) / 1024) + "K (" + std::to_string(n) + ")"; }

}  // namespace

// ---- record helpers ----

uint8_t GetHex(std::string& s) {
  if (s.size() < 2) throw Exception("'$" + s + "' is not a valid integer value");
  const uint8_t v = HexByte(s.data());
  // Consuming the two characters lets repeated calls walk along a record.
  s.erase(0, 2);
  return v;
}

ByteStr HexCheck(std::string_view s) {
  uint8_t b[256 + 5];
  const size_t n = DecodeHex(s, b);
  return ByteStr(reinterpret_cast<const char*>(b), n);
}

ByteStr MotCheck(std::string_view s) {
  uint8_t b[256 + 5];
  const size_t n = DecodeMot(s, b);
  return ByteStr(reinterpret_cast<const char*>(b), n);
}

std::string HexApply(const ByteStr& b) {
  std::string r;
  AppendRecord(r, reinterpret_cast<const uint8_t*>(b.data()), b.size());
  // AppendRecord appends the checksum, and the slice keeps the digits of the bytes and of that
  // checksum.
  return r.substr(1, r.size() - 3);  // without ':' and the line end
}

// ---- the store ----

TMixer1::TMixer1() : map_(std::make_unique_for_overwrite<uint8_t[]>(cRomSiz)), Map(map_.get()) { ClearHex(); }

void TMixer1::Say(const std::string& m) const {
  // With no sink set, the messages are dropped.
  if (Mesaj) Mesaj(m);
}

void TMixer1::ClearHex() {
  // A HEX load starts from memory and fuses filled with 0x3F and from zeroed counters.
  std::memset(Map, 0x3F, cRomSiz);
  std::memset(Fus, 0x3F, sizeof Fus);
  AppIdn.clear();
  AppTop = 0;
  AppBeg = cNoBeg;
  AppEnd = 0;
  AppFus = 0;
  Top = 0;
  CodeCount = 0;
}

void TMixer1::ClearMot() {
  // An S-record load starts from zeros and sets the processor line itself, because S-record text
  // carries none.
  std::memset(Map, 0x00, cRomSiz);
  std::memset(Fus, 0x00, sizeof Fus);
  AppIdn = ";Motorola-S";
  AppBeg = cNoBeg;
  AppEnd = 0;
  AppFus = 0;
  AppTop = 0;
  Top = 0;
  CodeCount = 0;
}

tIdf TMixer1::Idf() const {
  // Bytes outside memory read as 0, so with nothing loaded every field is 0.
  uint8_t b[8] = {};
  for (uint32_t i = 0; i < 8; ++i)
    if (AppBeg < cRomSiz && AppBeg + i < cRomSiz) b[i] = Map[AppBeg + i];
  // Word k is little-endian from bytes 2k and 2k+1: bytes 34 12 give 0x1234.
  auto w = [&](int k) { return static_cast<uint16_t>(b[2 * k] | (b[2 * k + 1] << 8)); };
  return tIdf{w(0), w(1), w(2), w(3)};
}

void TMixer1::SetIdf(const tIdf& h) {
  const uint16_t w[4] = {h.Crl, h.Crh, h.Top, h.Ver};
  // Writes the words back in the same little-endian order and skips bytes past the end of memory.
  for (uint32_t i = 0; i < 8; ++i)
    if (AppBeg < cRomSiz && AppBeg + i < cRomSiz)
      Map[AppBeg + i] = static_cast<uint8_t>(i % 2 ? w[i / 2] >> 8 : w[i / 2]);
}

uint16_t TMixer1::CRCcalc() const {
  // The sum is taken in 64 bits so AppBeg + 4 cannot wrap at cNoBeg. The Crl and Crh words are
  // left out of the CRC, while Top and Ver are covered.
  const uint64_t beg = uint64_t{AppBeg} + 4, top = std::min<uint64_t>(AppTop, cRomSiz);
  if (AppBeg == cNoBeg || top <= beg) return 0xFFFF;
  return CrcofBin(Map + beg, static_cast<size_t>(top - beg), 0xFFFF);
}

void TMixer1::HexLoader(const std::string& f, bool bt, bool ss, uint32_t bsg) {
  // The segment size is checked before the file is read; HexLoadText checks it again for callers
  // that pass text directly.
  if (bsg == 0) throw Exception("Seg Size Undetermined");
  const std::string text = ReadWholeFile(f);
  HexLoadText(text, f, bt, ss, bsg);
}

void TMixer1::MotLoader(const std::string& f, uint32_t bsg) {
  if (bsg == 0) throw Exception("Seg Size Undetermined");
  const std::string text = ReadWholeFile(f);
  MotLoadText(text, f, bsg);
}

void TMixer1::HexLoadText(std::string_view text, const std::string& f, bool bt, bool ss, uint32_t bsg) {
  if (bsg == 0) throw Exception("Seg Size Undetermined");
  // A merge keeps the application already in the store and needs its AppBeg to bound the
  // bootloader.
  if (bt && AppBeg == cNoBeg) throw Exception("No application loaded to merge the bootloader with");
  if (!bt) ClearHex();
  Say("Loading " + f);
  uint32_t bank = 0, c = 0;
  bool end = false;
  uint8_t b[256 + 5];
  ForLines(text, [&](std::string_view s) {
    if (s.empty()) return;
    if (s[0] == ';') {
      // Only ";PIC" lines count. An application load records the line, and a bootloader must carry
      // the identical one. Other ';' lines are skipped, even after the end record.
      if (s.substr(0, 4) == ";PIC") {
        if (!bt)
          AppIdn = s;
        else if (s != AppIdn)
          throw Exception("Processor Identifier mismatch");
      }
      return;
    }
    // Once the type 1 end record is seen, any further record is refused.
    if (end) throw Exception("Extra bytes in Hex file");
    if (s[0] != ':') throw Exception("Semicolon missing");
    DecodeHex(s.substr(1), b);
    // The address is big-endian (bytes 12 34 give 0x1234), and data starts after the count,
    // address and type bytes.
    const uint32_t n = b[0], a = b[1] * 256u + b[2];
    const uint8_t* d = b + 4;
    switch (b[3]) {
      case 1:
        end = true;
        return;
      case 4:
        // A type 4 record needs two data bytes, which form the upper address half for the records
        // that follow.
        if (n < 2) throw Exception("Record too short");
        bank = d[0] * 256u + d[1];
        return;
      case 0:
        if (n == 0) return;  // a data record of no bytes changes nothing, wherever it points
        break;
      default:
        throw Exception("Undefined process");
    }
    auto fuses = [&](uint32_t off) {
      // Fuse offsets run from 0 to 15. A merge only compares, so a bootloader must repeat the
      // application's fuse bytes exactly.
      for (uint32_t i = 0; i < n; ++i)
        if (off + i > 15)
          throw Exception("Fuse Adress outof range");
        else if (bt && Fus[off + i] != d[i])
          throw Exception("Fuse content mismatch");
      if (bt) return;
      // The fuse count covers every fuse byte loaded so far, so that configuration spread over
      // several records (one byte each, or a gap) reaches the writers whole.
      if (n > 0) AppFus = std::max(AppFus, static_cast<int>(off + n));
      std::memcpy(Fus + off, d, n);
    };
    auto unexpected = [&] { throw Exception("Unexpected Code at Adress=$" + IntToHex(a, 4)); };
    if (bank == 0 && ss && a == cFuseAdr) {
      fuses(0);
    } else if (bank == 0) {
      if (!bt) {
        // Application code below 0x20 is refused; only a bootloader may place bytes there.
        if (a < 0x20) unexpected();
        AppBeg = std::min(AppBeg, a);
        AppEnd = std::max(AppEnd, a + n);
      } else if (a >= AppBeg || a + n > AppBeg) {
        unexpected();  // a bootloader byte would land on the application
      }
      std::memcpy(Map + a, d, n);
      // c counts only bank 0 and bank 1 bytes; fuse bytes are not counted as code.
      c += n;
    } else if (bank == 1) {
      if (bt) unexpected();
      // Bank 1 maps to addresses 0x10000 and up and only extends AppEnd, so AppBeg still comes
      // from bank 0 code.
      AppEnd = std::max(AppEnd, 0x10000 + a + n);
      std::memcpy(Map + 0x10000 + a, d, n);
      c += n;
    } else if (bank == 0x30) {
      // In bank 0x30 the record address is the fuse offset.
      fuses(a);
    } else {
      throw Exception("Undefined Memory Bank=$" + IntToHex(bank, 2));
    }
  });
  // After a merge, CodeCount holds only the bootloader's bytes.
  CodeCount = c;
  if (c == 0) throw Exception("No code in Hex file " + f);
  if (AppBeg == cNoBeg) throw Exception("No code below address $10000 in Hex file " + f);
  // This also runs after a merge. The bootloader lies below AppBeg, outside the segment range and
  // the CRC, so the header comes out as it did for the application.
  FinishHex(bsg);
  ReportHex(bsg);
}

void TMixer1::FinishHex(uint32_t bsg) {
  // Rounds up to whole segments: AppBeg 0x800, AppEnd 0x1234 and bsg 64 give (2612 + 63) / 64 = 41
  // segments, and AppTop = 0x800 + 41 * 64 = 0x1240.
  const uint64_t top = (uint64_t{AppEnd} - AppBeg + bsg - 1) / bsg;
  const uint64_t appTop = AppBeg + top * bsg;
  // Top must fit the 16-bit header word.
  if (top > 0xFFFF) throw Exception("Image of " + std::to_string(top) + " segments too long for its header");
  if (appTop > cRomSiz) throw Exception("Image runs past the end of memory");
  Top = static_cast<uint32_t>(top);
  AppTop = static_cast<uint32_t>(appTop);
  tIdf h = Idf();
  // The length is written first, so the CRC taken from AppBeg + 4 includes that length word.
  h.Crl = h.Crh = 0xFFFF;
  h.Top = static_cast<uint16_t>(top);
  SetIdf(h);
  const uint16_t crc = CRCcalc();
  // Each CRC half goes into the low byte of its own word, with the high byte zero.
  h.Crl = crc & 0xFF;
  h.Crh = crc >> 8;
  SetIdf(h);
}

void TMixer1::ReportHex(uint32_t bsg) const {
  const tIdf h = Idf();
  Say("Model=          " + InttoTerso(h.Ver));
  Say("CRC=          $" + IntToHex(h.Crh, 2) + IntToHex(h.Crl, 2));
  Say("Start=          $" + IntToHex(AppBeg, 4));
  Say("End=           $" + IntToHex(AppEnd, 4));
  Say("Code=         " + Kilo(CodeCount));
  const uint64_t img = uint64_t{Top} * bsg;
  Say("Image=        $" + IntToHex(Top, 4) + " x " + std::to_string(bsg) + "   " + Kilo(img));
  Say("Flash=         $" + IntToHex(AppTop, 5) + " ->  Estimate= " + Kilo(AppTop));
  Say("Cpu=           " + (AppIdn.empty() ? std::string() : AppIdn.substr(1)));
  std::string fuses = "Fuses=       ";
  // Fuses are shown as one 16-bit word per pair, high byte first; an AppFus of 5 shows two words.
  for (int i = 0; i < AppFus / 2; ++i) fuses += " $" + IntToHex(Fus[2 * i + 1], 2) + IntToHex(Fus[2 * i], 2);
  Say(fuses);
}

void TMixer1::MotLoadText(std::string_view text, const std::string& f, uint32_t bsg) {
  if (bsg == 0) throw Exception("Seg Size Undetermined");
  ClearMot();
  Say("Loading " + f);
  bool start = false, end = false;
  uint8_t b[256 + 5];
  ForLines(text, [&](std::string_view s) {
    if (s.empty()) return;
    // Every non-empty line must begin with 'S'; the type character follows, and the rest is the
    // record bytes.
    if (s[0] != 'S') throw Exception("Semicolon missing");
    const char type = s.size() > 1 ? s[1] : '\0';
    // The checksum is verified for every record type before the type is examined. A line of only
    // "S" or "S<type>" is rejected as too short.
    const size_t n = DecodeMot(s.substr(std::min<size_t>(2, s.size())), b);
    switch (type) {
      case '0':
        start = true;
        return;
      case '2': {
        // Data is accepted only after an S0 header and before an S8 end.
        if (!start) throw Exception("Start marker not found");
        if (end) throw Exception("Extra bytes in file");
        if (n < 4) throw Exception("Record too short");
        // S2 carries a 24-bit big-endian address in bytes 1 to 3, and the data length is n minus
        // the count and address bytes.
        const uint32_t a = (b[1] << 16) | (b[2] << 8) | b[3];
        const uint32_t len = static_cast<uint32_t>(n - 4);
        if (len == 0) return;
        if (a + len > cRomSiz) throw Exception("Data beyond address $FFFFFF");
        std::memcpy(Map + a, b + 4, len);
        AppBeg = std::min(AppBeg, a);
        // Here AppEnd is the last byte written, not one past it.
        AppEnd = std::max(AppEnd, a + len - 1);
        return;
      }
      case '8':
        if (!start) throw Exception("Start marker not found");
        end = true;
        return;
      default:
        throw Exception(std::string("Undefined process found=") + type);
    }
  });
  if (AppBeg == cNoBeg) throw Exception("No data in S-record file " + f);
  // Counts whole segments of the inclusive range: AppBeg 0x1000, AppEnd 0x10FF and bsg 64 give
  // (255 + 64) / 64 = 4.
  const uint64_t top = (uint64_t{AppEnd} - AppBeg + bsg) / bsg;
  const uint64_t appTop = AppBeg + top * bsg;
  if (appTop > cRomSiz) throw Exception("Image runs past the end of memory");
  Top = static_cast<uint32_t>(top);
  AppTop = static_cast<uint32_t>(appTop);
  // The span runs from the lowest to the highest byte, gaps included.
  CodeCount = AppEnd - AppBeg + 1;
  // S-records get no header; the report reads whatever lies at AppBeg.
  ReportMot(bsg);
}

void TMixer1::ReportMot(uint32_t bsg) const {
  const tIdf h = Idf();
  Say("Model=          " + InttoTerso(h.Ver));
  Say("CRC=          $" + IntToHex(h.Crh, 4) + "/ $" + IntToHex(h.Crl, 4));
  Say("Start=          $" + IntToHex(AppBeg, 4));
  Say("End=           $" + IntToHex(AppEnd, 4));
  const uint64_t span = uint64_t{AppEnd} - AppBeg;
  // Rounds the inclusive span up to whole KiB, as Kilo does for a byte count.
  Say("Code=         " + std::to_string((span + 1024) / 1024) + "K (" + std::to_string(span + 1) + ")");
  const uint64_t img = uint64_t{Top} * bsg;
  Say("Image=        " + std::to_string(Top) + " x " + std::to_string(bsg) + "   " + Kilo(img));
  // Drops the leading ';' of the processor line.
  Say("Cpu=           " + AppIdn.substr(1));
}

// ---- writers ----

std::string TMixer1::HexText16F() const {
  const uint32_t top = std::min(AppTop, cRomSiz);
  // Without address records the PIC16F form reaches only the first 64 KiB.
  if (top > 0x10000) throw Exception("Image too large for the PIC16F form");
  std::string out;
  out.reserve((top / 16 + 4) * 45 + AppIdn.size());
  // Every 16-byte row up to AppTop is written at its 16-bit address, whatever it holds.
  for (uint32_t r = 0; r < (top + 15) / 16; ++r) AppendData(out, (16 * r) & 0xFFFF, Map + 16 * r, 16);
  // The fuses follow at 0x400E, limited to 16 bytes; an AppFus of 0 writes a data record with no
  // bytes.
  AppendData(out, cFuseAdr, Fus, static_cast<size_t>(std::clamp(AppFus, 0, 16)));
  out += ":00000001FF\r\n";
  // The processor line comes after the end record, which the loader accepts because ';' lines are
  // read anywhere.
  out += AppIdn;
  out += "\r\n";
  return out;
}

std::string TMixer1::HexText18F() const {
  const uint32_t top = std::min(AppTop, cRomSiz);
  std::string out;
  out.reserve((top / 16 + 8) * 45 + AppIdn.size());
  // Starting from cNoBeg makes the first written row emit its bank record.
  uint32_t last = cNoBeg;
  for (uint32_t r = 0; r < (top + 15) / 16; ++r) {
    const uint8_t* row = Map + 16 * r;
    size_t n = 16;
    while (n > 0 && row[n - 1] == 0xFF) --n;
    if (n == 0) continue;
    const uint32_t bank = (16 * r) >> 16;
    // A type 4 record precedes the first written row of each 64 KiB bank.
    if (bank != last) AppendBank(out, bank);
    last = bank;
    AppendData(out, (16 * r) & 0xFFFF, row, n);
  }
  // Switches to bank 0x30, where the loader takes fuse data, so the fuses start at offset 0.
  out += ":020000040030CA\r\n";
  AppendData(out, 0, Fus, static_cast<size_t>(std::clamp(AppFus, 0, 16)));
  out += ":00000001FF\r\n";
  out += AppIdn;
  out += "\r\n";
  return out;
}

void TMixer1::HexSaver16F(const std::string& f) {
  // The text is built whole before the file is touched, so a failure while building leaves the old
  // file in place; "Saving" is announced only after the write.
  WriteFileAtomic(f, HexText16F());
  Say("Saving " + f);
}

void TMixer1::HexSaver18F(const std::string& f) {
  WriteFileAtomic(f, HexText18F());
  Say("Saving " + f);
}

// ---- the boot mix ----

void TMixer1::Mix(const std::string& boot, const std::string& app, const std::string& dest, uint32_t segSiz) {
  Say("Mixing...");
  // A size below 32, zero included, counts as undetermined.
  if (segSiz < 32) throw Exception("Seg Size Undetermined");
  // of the dialog's two input files, a failure names the one it concerns
  auto load = [&](const std::string& file, bool bt) {
    try {
      HexLoader(file, bt, true, segSiz);
    } catch (const Exception& e) {
      const std::string m = e.what();
      // Messages from ReadWholeFile and from the "No code" checks already name the file; other
      // messages get the name as a prefix.
      if (m.find(file) != std::string::npos) throw;
      throw Exception(file + ": " + m);
    }
  };
  // The application loads first and clears the store; the bootloader then merges below it under
  // the small-system rule.
  load(app, false);
  load(boot, true);
  // Segment sizes above 32 take the PIC18F form with bank records, and exactly 32 takes the PIC16F
  // form.
  if (segSiz > 32)
    HexSaver18F(dest);
  else
    HexSaver16F(dest);
}

void TMixer1::FormShow() {
  // Only empty fields get defaults, so values entered earlier survive another show.
  if (Edit1.Text().empty()) Edit1.SetText(ProgramFolders().Data + "/Build/Boot.hex");
  if (Edit2.Text().empty()) Edit2.SetText(ProgramFolders().Data + "/Build/App.hex");
  if (Edit3.Text().empty()) Edit3.SetText("Mixed.hex");
}

namespace {
void Choose(IMixerDialogs* d, PlainField& e, bool save) {
  if (!d) return;
  std::string name = e.Text();
  // The field's text is the dialog's initial name, and a cancelled dialog leaves the field
  // unchanged.
  if (save ? d->SaveFile(TMixer1::cHexFilter, name) : d->OpenFile(TMixer1::cHexFilter, name)) e.SetText(name);
}
}  // namespace

void TMixer1::Edit1DblClick() { Choose(Dialogs, Edit1, false); }
void TMixer1::Edit2DblClick() { Choose(Dialogs, Edit2, false); }
void TMixer1::Edit3DblClick() { Choose(Dialogs, Edit3, true); }

void TMixer1::Button1Click() {
  // a failed mix keeps the dialog open, with its fields, for the user to read and correct
  CloseRequested = false;
  // Without SegSizOf the size is 0, which Mix refuses before it loads anything.
  Mix(Edit1.Text(), Edit2.Text(), Edit3.Text(), SegSizOf ? SegSizOf() : 0);
  CloseRequested = true;
}

}  // namespace vex
