/*
 * Shared desktop helpers: date-time values as day counts since 1899-12-30 with their calendar
 * conversions, text forms of integers, times and addresses, desktop-style parsing of integers and
 * delays, checks of labelled input fields, CRC-16/MODBUS, and folder lookup. Input checks raise
 * Exception with a range message and move focus to the field at fault. InttoDate reads the month
 * lengths from cDayOfMon, and the CRC table is built once on first use. Times relative to 2000 are
 * counted in seconds since cBase2000.
 */
#include "shell/Basics.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "shell/Folders.h"
#include "shell/Os.h"

namespace vex {

// Row 0 holds the month lengths of a common year, row 1 those of a leap year.
const int cDayOfMon[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                              {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// ---- calendar ---------------------------------------------------------------

// Days from 0001-01-01 (proleptic Gregorian) to the given date.
static int64_t DaysFromCivil(int y, int m, int d) {
  // Counting years from March puts the leap day at the end of the year. A 400-year era has 146097
  // days, and 719468 moves the count from 0000-03-01 to 1970-01-01; for 1970-01-01, doe is 135080
  // and era 4 gives exactly 0.
  y -= m <= 2;
  // Subtracting 399 makes the division round negative years down to the earlier era.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;  // days since 1970-01-01
}

// The inverse of DaysFromCivil: z counts days since 1970-01-01 and is split into era, year of era
// and March-based day before being turned back to January-based months.
static void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

constexpr int64_t cUnixToDelphi = 25569;  // 1970-01-01 as a day count since 1899-12-30

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  // 2000-01-01 12:00 gives 10957 + 25569 = 36526 days, plus 0.5, so 36526.5.
  const int64_t days = DaysFromCivil(year, month, day) + cUnixToDelphi;
  return static_cast<double>(days) +
         (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / 86400000.0;
}

DateTimeParts DecodeDateTime(TDateTime t) {
  // Rounds to whole milliseconds first, so a value a hair below a second decodes as that second.
  int64_t ms = std::llround(t * 86400000.0);
  int64_t days = ms / 86400000;
  int64_t rem = ms % 86400000;
  // The C++ remainder keeps the sign of ms, so times before 1899-12-30 move to the previous day:
  // -0.25 decodes as 1899-12-29 18:00.
  if (rem < 0) {
    rem += 86400000;
    --days;
  }
  DateTimeParts p{};
  CivilFromDays(days - cUnixToDelphi, p.year, p.month, p.day);
  p.hour = static_cast<int>(rem / 3600000);
  p.minute = static_cast<int>(rem / 60000 % 60);
  p.second = static_cast<int>(rem / 1000 % 60);
  p.msec = static_cast<int>(rem % 1000);
  return p;
}

TDateTime NowLocal() {
  const DateTimeParts p = os::LocalNow();
  return EncodeDateTime(p.year, p.month, p.day, p.hour, p.minute, p.second, p.msec);
}

// Letters are matched without regard to case, and a whole run of one letter is one field. d, m, h,
// n and s zero-pad to two digits from two letters on; y gives four digits from three letters on,
// otherwise two; z pads to three from three letters on. Minutes use n, since m is always the
// month. Other characters, including other letters, are copied one at a time. So "yyyy/mm/dd
// hh:nn" gives "2000/01/01 12:00".
std::string FormatDateTime(std::string_view f, TDateTime t) {
  const DateTimeParts p = DecodeDateTime(t);
  std::string r;
  size_t i = 0;
  auto run = [&](char c) {
    size_t n = 0;
    while (i + n < f.size() && (f[i + n] | 0x20) == c) ++n;
    return n;
  };
  while (i < f.size()) {
    const char c = static_cast<char>(f[i] | 0x20);
    size_t n = (c >= 'a' && c <= 'z') ? run(c) : 0;
    switch (n ? c : '\0') {
      case 'd':
        r += n >= 2 ? InttoZero(p.day, 2) : std::to_string(p.day);
        break;
      case 'm':
        r += n >= 2 ? InttoZero(p.month, 2) : std::to_string(p.month);
        break;
      case 'y':
        r += n >= 3 ? InttoZero(p.year, 4) : InttoZero(p.year % 100, 2);
        break;
      case 'h':
        r += n >= 2 ? InttoZero(p.hour, 2) : std::to_string(p.hour);
        break;
      case 'n':
        r += n >= 2 ? InttoZero(p.minute, 2) : std::to_string(p.minute);
        break;
      case 's':
        r += n >= 2 ? InttoZero(p.second, 2) : std::to_string(p.second);
        break;
      case 'z':
        r += n >= 3 ? InttoZero(p.msec, 3) : std::to_string(p.msec);
        break;
      default:
        r += f[i];
        n = 1;
    }
    i += n;
  }
  return r;
}

// ---- text forms -------------------------------------------------------------

std::string IntToHex(uint64_t v, int digits) {
  char buf[32];
  // Uppercase, padded to at least `digits`; a wider value is never cut.
  std::snprintf(buf, sizeof buf, "%0*llX", digits, static_cast<unsigned long long>(v));
  return buf;
}

std::string InttoZero(int64_t v, int d) {
  std::string s = std::to_string(v);
  // Only pads in front; a longer number is never shortened.
  if (static_cast<int>(s.size()) < d) s.insert(0, static_cast<size_t>(d) - s.size(), '0');
  return s;
}

std::string InttoDot(int64_t v, int p) {
  const bool neg = v < 0;
  // Negating as unsigned keeps INT64_MIN from overflowing.
  std::string s = std::to_string(neg ? -static_cast<uint64_t>(v) : static_cast<uint64_t>(v));
  if (p > 0) {
    // InttoDot(-5, 2): "5" becomes "005", then "0.05", then "-0.05".
    if (static_cast<int>(s.size()) <= p) s.insert(0, static_cast<size_t>(p) - s.size() + 1, '0');
    s.insert(s.size() - static_cast<size_t>(p), 1, '.');
  }
  return neg ? "-" + s : s;
}

std::string InttoBin(uint32_t v, int p) {
  std::string s;
  // Most significant bit first, for p digits; positions from 32 up print '0' instead of shifting
  // by the full width. InttoBin(5, 4) gives "0101".
  for (int i = p - 1; i >= 0; --i) s += (i < 32 && ((v >> i) & 1u)) ? '1' : '0';
  return s;
}

std::string BitstoStr(uint32_t v, const std::vector<std::string>& a) {
  std::string s;
  // Lowest bit first, and bits without a name are skipped: v = 5 with {"A","B","C"} gives "A,C".
  for (size_t i = 0; i < a.size() && i < 32; ++i) {
    if ((v >> i) & 1u) {
      if (!s.empty()) s += ',';
      s += a[i];
    }
  }
  return s;
}

std::string Str255toHex(std::string_view s) {
  std::string r;
  for (unsigned char c : s) {
    r += IntToHex(c, 2);
    r += ' ';
    // Each byte adds three characters, so the 85th byte takes the text past 254 and stops it; at
    // most 85 bytes show, in 254 characters.
    if (r.size() > 254) break;
  }
  if (!r.empty() && r.back() == ' ') r.pop_back();
  return r;
}

std::string InttoDate(uint32_t v) {
  // v counts days since 2000-01-01 in 1461-day blocks, each opening with a leap year.
  uint32_t year = 4 * (v / 1461);
  v %= 1461;
  bool leap = true;
  if (v >= 366) {  // past the leap year that opens every four years
    v -= 366;
    ++year;
    leap = false;
    // the common years after it; day 365 of the leap year itself is still 31 December
    for (int k = 0; k < 2; ++k) {
      if (v >= 365) {
        v -= 365;
        ++year;
      }
    }
  }
  int month = 0;
  // Stops at December so the leftover days fall into it. Day 59 of 2000 leaves 28 after January,
  // which is below February's 29, giving 2000/02/29.
  while (month < 11 && static_cast<uint32_t>(cDayOfMon[leap ? 1 : 0][month]) <= v) {
    v -= static_cast<uint32_t>(cDayOfMon[leap ? 1 : 0][month]);
    ++month;
  }
  return InttoZero(2000 + year, 4) + "/" + InttoZero(month + 1, 2) + "/" + InttoZero(v + 1, 2);
}

std::string InttoTime(uint32_t v) {
  // Hours do not wrap, so 90000 gives "25:00:00".
  return InttoZero(v / 3600, 2) + ":" + InttoZero(v / 60 % 60, 2) + ":" + InttoZero(v % 60, 2);
}

std::string InttoTick(uint32_t v) {
  // 45296789 ms gives "12:34:56.789".
  return InttoZero(v / 3600000, 2) + ":" + InttoZero(v / 60000 % 60, 2) + ":" + InttoZero(v / 1000 % 60, 2) +
         "." + InttoZero(v % 1000, 3);
}

std::string InttoBase(uint32_t v) {
  if (v == 0) return "-";
  // 86400 gives "2000/01/02 00:00:00".
  return InttoDate(v / 86400) + " " + InttoTime(v % 86400);
}

uint32_t DateTimetoBase(TDateTime t) {
  // Rounds to the nearest second, with ties to even, unlike HedAge, which cuts the fraction off;
  // the clamping matches HedAge.
  const double secs = std::nearbyint((t - cBase2000) * 86400.0);
  if (secs <= 0) return 0;
  if (secs >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(secs);
}

// InttoModel reads the high byte as hex and the low byte as decimal (0x6102 gives "61.002");
// InttoTerso reads the bytes the other way round, so 0x0261 gives "61.002".
std::string InttoModel(uint32_t v) { return IntToHex((v >> 8) & 0xFF, 2) + "." + InttoZero(v & 0xFF, 3); }
std::string InttoTerso(uint32_t v) { return IntToHex(v & 0xFF, 2) + "." + InttoZero((v >> 8) & 0xFF, 3); }
std::string InttoVexxx(uint32_t v) { return IntToHex(v & 0xFFFF, 4); }

std::string InttoIPform(uint32_t v) {
  return std::to_string(v & 0xFF) + "." + std::to_string((v >> 8) & 0xFF) + "." +
         std::to_string((v >> 16) & 0xFF) + "." + std::to_string(v >> 24);
}

// The low byte comes first: 0x3412 gives "12:34".
std::string InttoMacform(uint32_t v) { return IntToHex(v & 0xFF, 2) + ":" + IntToHex((v >> 8) & 0xFF, 2); }

std::string DelaytoStr(double x) {
  // nearbyint rounds halves to the even neighbour in the default rounding mode
  if (x < 1.0) return std::to_string(static_cast<int64_t>(std::nearbyint(x * 1000.0))) + " mS";
  return std::to_string(static_cast<int64_t>(std::nearbyint(x))) + " S";
}

// ---- parsing ----------------------------------------------------------------

// Integer text as the desktop's StrToInt reads it: optional blanks and sign, decimal, or
// hexadecimal after "$" or "0x". Decimal values are signed and hexadecimal may use every bit of
// the width (32 or 64).
static bool ParseInt(const std::string& s, int64_t& v, int bits) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // A sign or prefix with no digits after it fails, and so does a trailing blank, because it is
  // not a digit.
  if (i >= s.size()) return false;
  const uint64_t all = bits == 64 ? UINT64_MAX : (uint64_t{1} << bits) - 1;
  uint64_t r = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    uint64_t d;
    if (c >= '0' && c <= '9')
      d = static_cast<uint64_t>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = static_cast<uint64_t>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = static_cast<uint64_t>(c - 'A' + 10);
    else
      return false;
    const auto b = static_cast<uint64_t>(base);
    // Checks that r * base + d still fits the width before computing it. For 32 bits, "$FFFFFFFF"
    // passes as 4294967295, while decimal allows -2147483648 up to 2147483647.
    if (r > (all - d) / b) return false;
    r = r * b + d;
  }
  const uint64_t maxPos = all >> 1;
  if (base == 10 && r > (neg ? maxPos + 1 : maxPos)) return false;
  // The sign applies to hex as well: "-$10" gives -16.
  v = neg ? static_cast<int64_t>(0 - r) : static_cast<int64_t>(r);
  return true;
}

bool TryStrToInt(const std::string& s, int64_t& v) { return ParseInt(s, v, 32); }
bool TryStrToInt64(const std::string& s, int64_t& v) { return ParseInt(s, v, 64); }

int64_t StrToInt(const std::string& s) {
  int64_t v;
  if (!TryStrToInt(s, v)) throw Exception("'" + s + "' is not a valid integer value");
  return v;
}

int64_t StrToInt64(const std::string& s) {
  int64_t v;
  if (!TryStrToInt64(s, v)) throw Exception("'" + s + "' is not a valid integer value");
  return v;
}

double StrtoDelay(const std::string& s) {
  size_t i = 0;
  while (i + 1 < s.size() && s[i] == ' ') ++i;
  std::string num;
  size_t j = i;
  if (j < s.size()) num += s[j++];
  while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == '.' || s[j] == '-')) num += s[j++];
  // An empty or all-blank text gives 0 without an error.
  if (num == " ") num.clear();
  double v = 0;
  if (!num.empty()) {
    // The number's characters admit only "." as decimal mark, so it is read the same under every
    // locale (a decimal-comma locale would otherwise refuse "0.5").
    const char* first = num.data();
    const char* last = num.data() + num.size();
    if (*first == '+') ++first;  // a leading "+" is a sign, as the desktop conversion takes it
    // The fixed format accepts no exponent, so "1e3" fails at its 'e'.
    const auto [end, ec] = std::from_chars(first, last, v, std::chars_format::fixed);
    if (ec != std::errc() || end != last || !std::isfinite(v))
      throw Exception("'" + num + "' is not a valid floating point value");
  }
  const std::string rest = s.substr(j);
  // Any m or M after the number means milliseconds: "250 mS" gives 0.25.
  if (rest.find_first_of("mM") != std::string::npos) v /= 1000.0;
  return v;
}

std::string GetStr(std::string& s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  size_t j = i;
  while (j < s.size() && s[j] != ' ') ++j;
  std::string w = s.substr(i, j - i);
  // Removes the word and one following blank; min covers a word that runs to the end. "  ab cd"
  // returns "ab" and leaves "cd".
  s.erase(0, std::min(s.size(), j + 1));
  return w;
}

int64_t GetInt(std::string& s, int64_t v) {
  std::string w = GetStr(s);
  // "0x1F", "1Fh" and "$1F" all read as 31; the word is consumed even when v is returned.
  if (w.size() >= 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X'))
    w = "$" + w.substr(2);
  else if (!w.empty() && (w.back() == 'h' || w.back() == 'H'))
    w = "$" + w.substr(0, w.size() - 1);
  int64_t r;
  if (w.empty() || w.find(' ') != std::string::npos || !TryStrToInt(w, r)) return v;
  return r;
}

std::string GetStrc(std::string& s, char c) {
  const size_t p = s.find(c);
  // Without the separator, the whole text is returned and s is emptied.
  if (p == std::string::npos) {
    std::string r = s;
    s.clear();
    return r;
  }
  std::string r = s.substr(0, p);
  s.erase(0, p + 1);
  return r;
}

[[noreturn]] static void RangeFail(ILabeledField& e, const std::string& caption, const std::string& msg,
                                   const std::string& mn, const std::string& mx) {
  if (e.CanFocus()) e.SetFocus();
  // A caption "Port" gives "Port Range Check, Valid Range:  [1 ~ 65535]."
  throw Exception(caption + " " + msg + ", Valid Range: " + " [" + mn + " ~ " + mx + "].");
}

int64_t LbEdttoInt(ILabeledField& e, int64_t mn, int64_t mx) {
  std::string t = e.Text();
  const size_t comma = t.find(',');
  // Text after the first comma is ignored, so "5, note" reads as 5; the bounds are inclusive.
  if (comma != std::string::npos) t.resize(comma);
  int64_t v = 0;
  std::string msg;
  if (!TryStrToInt(t, v))
    msg = "'" + t + "' is not a valid integer value";
  else if (v < mn || v > mx)
    msg = "Range Check";
  if (!msg.empty()) RangeFail(e, e.Caption(), msg, std::to_string(mn), std::to_string(mx));
  return v;
}

double LbEdttoDelay(ILabeledField& e, const std::string& eeCaption, double mn, double mx) {
  std::string msg;
  double v = 0;
  try {
    v = StrtoDelay(e.Text());
    if (v < mn || v > mx) msg = "Range Check";
  } catch (const Exception& x) {
    msg = x.what();
  }
  if (msg.empty()) {
    // The window colour is restored on success; on failure the light red stays after the throw.
    e.SetColor(clWindow);
    return v;
  }
  e.SetColor(clLightRed);
  // Both parse and range errors use eeCaption; bounds show through DelaytoStr, so 0.01 and 10 give
  // "[10 mS ~ 10 S]".
  RangeFail(e, eeCaption, msg, DelaytoStr(mn), DelaytoStr(mx));
}

uint32_t LbEdttoIpform(ILabeledField& e) {
  std::string t = e.Text();
  uint32_t r = 0;
  for (int k = 0; k < 4; ++k) {
    std::string part = GetStrc(t, '.');
    while (!part.empty() && part.front() == ' ') part.erase(0, 1);
    while (!part.empty() && part.back() == ' ') part.pop_back();
    // leading zeros are decimal here ("192.168.001.010")
    bool digits =
        !part.empty() && part.size() <= 3 && part.find_first_not_of("0123456789") == std::string::npos;
    const int64_t n = digits ? std::stoll(part) : -1;
    // The fourth part must use up all the text, so "1.2.3.4.5" is refused.
    if (n < 0 || n > 255 || (k == 3 && !t.empty())) {
      if (e.CanFocus()) e.SetFocus();
      throw Exception(e.Caption() + " '" + e.Text() + "' is not a valid IP address");
    }
    r |= static_cast<uint32_t>(n) << (8 * k);
  }
  return r;
}

// ---- checksums ----------------------------------------------------------------

uint16_t CrcofBin(const void* b, size_t s, uint16_t c) {
  // table-driven CRC-16/MODBUS (reflected 0xA001)
  static const auto table = [] {
    struct T {
      uint16_t v[256];
    } t{};
    for (unsigned i = 0; i < 256; ++i) {
      uint16_t crc = static_cast<uint16_t>(i);
      for (int k = 0; k < 8; ++k)
        crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
      t.v[i] = crc;
    }
    return t;
  }();
  const auto* p = static_cast<const unsigned char*>(b);
  // c is the start value (0xFFFF, as PackHed passes); feeding a result back in as c continues the
  // CRC over the next piece.
  for (size_t i = 0; i < s; ++i) c = static_cast<uint16_t>((c >> 8) ^ table.v[(c ^ p[i]) & 0xFF]);
  return c;
}

// ---- folders ----------------------------------------------------------------

std::string ExeDir() {
  const std::string exe = os::ExePath();
  // Without a known executable path, the current directory is used.
  if (exe.empty()) return std::filesystem::current_path().string();
  const std::u8string dir = os::PathOf(exe).parent_path().u8string();
  return std::string(dir.begin(), dir.end());
}

std::string ForceDir(const std::string& s) {
  if (s.empty() || s[0] != '\\') return s;
  std::string rel = s.substr(1);
  for (char& ch : rel)
    if (ch == '\\') ch = static_cast<char>(std::filesystem::path::preferred_separator);
  const std::filesystem::path full = std::filesystem::path(ProgramFolders().Data) / rel;
  std::error_code ec;
  std::filesystem::create_directories(full, ec);
  if (ec) throw Exception("Unable to create folder " + full.string() + ": " + ec.message());
  return full.string();
}

}  // namespace vex
