/*
 * Runs the sampling extension one poll at a time. Poll spends the poll on the clock stamp when it
 * is due, else on the sample ring when it is due, else on the oscillator block every other poll;
 * otherwise it returns false and the screen reads its status. Stamp writes the PC's millisecond of
 * day cut to 14 bits and records when and what it wrote. Ring measures the device's 14-bit counter
 * against that stamp to estimate the device time, fills the screen's time line and drift report,
 * and turns ring entries into events.
 */
#include "monitor/SimSampling.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "comm/Event.h"
#include "comm/Ports.h"
#include "config/RegMap.h"
#include "monitor/VexSim.h"

namespace vex {

namespace {
constexpr double cMsPerDay = 86400000.0;

// Rounds to the nearest millisecond; the modulo folds a fraction that rounds up to a whole day
// back to 0.
uint32_t MsOfDay(TDateTime t) {
  const double f = t - std::floor(t);
  return static_cast<uint32_t>(f * cMsPerDay + 0.5) % 86400000u;
}

// Event stamp (days since 2000, ms of day) of a calendar time.
void DeviceStamp(TDateTime t, uint16_t& dat, uint32_t& tim) {
  const double d = t - cBase2000;
  const double days = std::floor(d);
  dat = static_cast<uint16_t>(days);
  tim = static_cast<uint32_t>(std::llround((d - days) * cMsPerDay));
  // Rounding can reach a whole day here too; that case is held at the last millisecond instead of
  // carrying into the next day.
  if (tim >= 86400000u) tim = 86399999u;
}

std::string Hex2(uint16_t v) { return "$" + IntToHex(v & 0xFF, 2); }

// The source comes from bits 4..6; a value above 127, or a code without a name, reads "Undef".
std::string OscSource(uint16_t v) {
  if (v > 127) return "Undef";
  switch ((v >> 4) & 7) {
    case 2:
      return "ExO+4xPll";
    case 4:
      return "SOSC";
    case 5:
      return "LFINT";
    case 6:
      return "HFINT";
    case 7:
      return "EXTOSC";
    default:
      return "Undef";
  }
}
// Low nibble d gives the divider 2^d: 3 gives "1:8", 9 the largest, "1:512", and 10..15 give
// "Undef".
std::string OscDivider(uint16_t v) {
  const unsigned d = v & 0x0F;
  return d <= 9 ? "1:" + std::to_string(1u << d) : "Undef";
}
}  // namespace

// Hex text ("$1F", "0x..") counts as 0, like any other non-decimal text. Example, range -32..31:
// stored 30, text "30", step +1 gives 31 and true; another +1 clamps to 31, which equals stored,
// so it returns false and leaves the text as it is.
bool ButonWheel(std::string& text, int step, int lo, int hi, int& stored) {
  int64_t v = 0;
  if (!TryStrToInt(text, v) || text.empty() || text[0] == '$' || text.find('x') != std::string::npos) v = 0;
  v += step;
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  if (v == stored) return false;
  stored = static_cast<int>(v);
  text = std::to_string(stored);
  return true;
}

std::string OscHint1(uint16_t con1, uint16_t con2) {
  return "OSCCON1=[" + OscSource(con1) + ", " + OscDivider(con1) + "].   OSCCON2=[" + OscSource(con2) + ", " +
         OscDivider(con2) + "].";
}

std::string OscHint2(uint16_t con3, uint16_t stat) {
  // The masks keep only the bits that have a name in these tables.
  const std::vector<std::string> c3 = {"", "", "", "3.NOSCR", "4.ORDY", "", "6.SOSCPWR", "7.CSWHOLD"};
  const std::vector<std::string> st = {"0.PLLR", "", "", "3.NOSCR", "4.ORDY", "5.SOSCPWR", "6.CSWHOLD"};
  return "OSCCON3=[" + BitstoStr(con3 & 0xD8, c3) + "].    OSCSTAT=[" + BitstoStr(stat & 0x79, st) + "].";
}

std::string OscHint3(uint16_t en, uint16_t frq) {
  const std::vector<std::string> e = {"",        "",        "2.ADOEN", "3.SOSCEN",
                                      "4.LFOEN", "5.MFOEN", "6.HFOEN", "7.EXTOENB"};
  // OSCFRQ values 0..8 index this table; anything higher shows "Undef".
  static const char* const f[9] = {"1", "2", "4", "8", "12", "16", "32", "48", "64"};
  return "OSCEN=[" + BitstoStr(en & 0xFC, e) + "].    OSCFRQ=[" + (frq <= 8 ? f[frq] : "Undef") + "mhz].";
}

// AppSof is read after "Discovery". A control that this edition disables is also switched off, and
// TimBas is cleared so the next stamp starts a new run.
void TSimSampling::Enable() {
  const int sof = s_.Ports.AppSof;
  SetTimeEnabled = VirtualDxEnabled = ShowEventsEnabled = sof == 20 || sof == 22;
  OscEnabled = sof == 22;
  OscVisible = s_.Main.AdmMod && s_.Main.DesMod;
  if (!SetTimeEnabled) SetTime = false;
  if (!VirtualDxEnabled) s_.VirtualDx = false;
  if (!OscEnabled || !OscVisible) OscBox = false;
  if (!ShowEventsEnabled) s_.Event.Hide();  // an edition without samples has no events to show
  TimBas = 0;
}

// Checks run in priority order. The first SetTime poll finds TimSyn and TimElp at 0, so it stamps
// at once and the ring follows on the next poll. While nothing is due, Xxx1 makes oscillator reads
// alternate with status reads. Stamp spends the poll even when it writes nothing.
bool TSimSampling::Poll(TDateTime t) {
  if (SetTime && t >= TimSyn) {
    Stamp(t);
    return true;
  }
  if (SetTime && t >= TimElp) {
    Ring(t);
    return true;
  }
  if (!Xxx1 && OscBox) {
    Oscillator();
    return true;
  }
  Xxx1 = false;
  return false;
}

void TSimSampling::Stamp(TDateTime t) {
  // The wait puts the written stamp just after a clock tick, so t is read again afterwards.
  s_.Clock->WaitTick();
  t = s_.Clock->Now();
  if (TimBas == 0) TimBas = TimSyn = t;
  // Example: 12:00:00.500 is ms 43200500, whose low 14 bits give 12276; the device counter wraps
  // every 16384 ms.
  const auto stamp = static_cast<uint16_t>(MsOfDay(t) & 0x3FFF);
  if (stamp == 0) return;  // a tick of 0 is not written: the next poll tries again
  s_.Ports.ModWrite(cRegSamples, stamp, false);
  TimEtm = t;
  TimEss = stamp;
  TimSyn = t + cStampEvery;
  // A new stamp rebases the estimate, so a drift may be reported again.
  driftShown_ = false;
}

void TSimSampling::Ring(TDateTime t) {
  s_.Clock->WaitTick();
  t = s_.Clock->Now();
  // The next ring is scheduled before the read, so a failed read is not retried before cRingEvery
  // has passed.
  TimElp = t + cRingEvery;
  uint16_t w[19];
  try {
    s_.Ports.ModReadMulti(cRegSamples, 19, w, false);
  } catch (const std::exception&) {
    tVexSek e;
    e.Seq = ++Seq;
    e.Typ = 13;  // QUERY FAIL
    DeviceStamp(t, e.Dat, e.Tim);
    s_.Event.ShowSekans(e);
    return;
  }
  const uint16_t ringTim = w[1];
  // Device milliseconds since the last stamp, modulo 16384: stamp 16000 and ring 300 give
  // (300-16000)&0x3FFF = 684 ms. A stamp every 9.9 s keeps this below one wrap.
  const double elapsed = ((ringTim - TimEss) & 0x3FFF) / cMsPerDay;
  const TDateTime estimate = TimEtm + elapsed;
  if (!s_.PollLive()) return;  // the scan stopped or the link closed while the ring was read
  // the device's time (estimated from the stamp it runs on) against the PC's, "Elapsed" since
  // the scan started
  const TPorts1::TElapsed te = TPorts1::TimeElapsed(estimate, t, s_.TimElp);
  s_.TimeLine = te.Text;
  s_.TimeLineColor = te.Color;
  // The device clock against the PC's: the stamps keep them within a few milliseconds, so a
  // larger gap means the device lost time (or the PC clock was set) since the last stamp.
  DriftMs = static_cast<int>(std::llround((t - estimate) * cMsPerDay));
  // Reported once per stamp, and only after some stamp has been written (TimEtm nonzero).
  if (std::abs(DriftMs) >= cDriftReportMs && TimEtm != 0 && !driftShown_) {
    driftShown_ = true;
    DriftReport = "Time Shift Occured Shift=" + InttoDot(DriftMs, 3) + "sec.";
    s_.Ports.Mesaj(DriftReport);
  }
  if (!s_.Event.Visible) return;
  static constexpr uint16_t kCode[4] = {2, 20, 18, 1};  // CLEAR, RESET, ACKNOWLEDGE, SET
  // Eight entries sit in w[3..18], each a time word (two type bits, 14 ms bits) and a key mask.
  // Each set key bit becomes its own event with its own Seq: key 0x0005 gives Dif01 1 and 4, both
  // dated at the estimate minus the entry's age.
  for (int j = 0; j < 8; ++j) {
    const uint16_t et = w[3 + 2 * j], key = w[4 + 2 * j];
    if (!key) continue;
    const double age = ((ringTim - (et & 0x3FFF)) & 0x3FFF) / cMsPerDay;
    tVexSek e;
    e.Typ = kCode[et >> 14];
    DeviceStamp(estimate - age, e.Dat, e.Tim);
    for (int b = 0; b < 16; ++b) {
      if (!(key >> b & 1)) continue;
      e.Seq = ++Seq;
      e.Dif01 = static_cast<uint16_t>(1u << b);
      s_.Event.ShowSekans(e);
    }
  }
}

void TSimSampling::Oscillator() {
  uint16_t tun[13], exo[6];
  // Each read processes messages, so liveness is checked after each one, before anything is
  // stored.
  s_.Ports.ModReadMulti(cRegTun, 13, tun, false);
  if (!s_.PollLive()) return;
  s_.Ports.ModReadMulti(cRegExo, 6, exo, false);
  if (!s_.PollLive()) return;
  for (size_t i = 0; i < 13; ++i) {
    Tun[i] = static_cast<int16_t>(tun[i]);
    // Word 3 is shown unsigned: 0xFFFF reads "65535" there but "-1" in the other fields.
    TunText[i] = i == 3 ? std::to_string(tun[i]) : std::to_string(Tun[i]);
  }
  std::array<uint16_t, 6> x;
  std::copy(exo, exo + 6, x.begin());
  // Hints are rebuilt only when the block changed, or on the first read, when no text exists yet.
  const bool changed = x != Exo || ExoText[0].empty();
  Exo = x;
  for (size_t i = 0; i < 3; ++i) ExoText[i] = Hex2(Exo[2 * i]) + " " + Hex2(Exo[2 * i + 1]);
  if (changed) {
    ExoHint[0] = OscHint1(Exo[0], Exo[1]);
    ExoHint[1] = OscHint2(Exo[2], Exo[3]);
    ExoHint[2] = OscHint3(Exo[4], Exo[5]);
  }
  Xxx1 = true;
}

TSimSampling::TSimSampling(TVexSim& s)
    : OscTuneSend("OscTune", TControl::Kind::Button, [this](TControl&) { SendOscTune(); }), s_(s) {}

void TSimSampling::OscTuneChange(int step, bool user) {
  // Nothing is sent when the clamped value is unchanged; step 0 takes up the typed text.
  if (!ButonWheel(OscTune, step, -32, 31, OscTuneValue)) return;
  if (user) SendOscTune();
}

void TSimSampling::SendOscTune() {
  if (s_.Main.IsBusy(&OscTuneSend, false)) return;
  // The signed trim goes out as its 16-bit two's complement: -5 is written as 0xFFFB.
  s_.Ports.ModWrite(cRegOscTun, static_cast<uint16_t>(static_cast<int16_t>(OscTuneValue)), true);
}

}  // namespace vex
